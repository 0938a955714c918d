/*
 * Reads JSON text by recursive descent over a UTF-8 byte range into QVariant values: maps, lists,
 * QString, bool, null, qlonglong or double. Every entry point ends in parse(), which resets the
 * cursor, depth, key cache and memory charge, then calls scanValue(). scanValue() dispatches on
 * the first character to the array, object, string, literal and number scanners, which advance the
 * shared cursor c_ and recurse into scanValue() for nested values. A failure adds to the error
 * trace and returns false up the chain, with enclosing containers adding context errors.
 */
#include "gdata/json/JSJsonParser.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

#include <charconv>
#include <cstring>

namespace tessaly {

namespace {

bool isWhitespace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

QVariant JSJsonParser::fragmentWithString(const QString& string) {
  // The UTF-16 length is a lower bound on the UTF-8 length, so an oversized text is refused
  // without converting it; the trace is cleared here because parse() is not reached.
  if (string.size() > kMaxTextBytes) {  // every character takes a byte at least
    clearErrorTrace();
    addErrorWithCode(EINPUT, textTooLarge());
    return {};
  }
  const QByteArray utf8 = string.toUtf8();
  // Nullness comes from the input itself: a null input is refused as 'nil', while an empty one
  // reaches the scanner and fails as an unexpected end.
  return parse(utf8.constData(), utf8.constData() + utf8.size(), string.isNull());
}

QVariant JSJsonParser::fragmentWithData(const QByteArray& utf8) {
  return parse(utf8.constData(), utf8.constData() + utf8.size(), utf8.isNull());
}

QVariant JSJsonParser::objectWithString(const QString& string) {
  QVariant v = fragmentWithString(string);
  // Scalars such as "42" or "true" parse as fragments but are refused here, leaving the trace
  // holding just this EFRAGMENT error.
  if (v.isValid() && v.typeId() != QMetaType::QVariantMap && v.typeId() != QMetaType::QVariantList) {
    addErrorWithCode(EFRAGMENT, QStringLiteral("Valid fragment, but not JSON"));
    return {};
  }
  return v;
}

QVariant JSJsonParser::objectWithData(const QByteArray& utf8) {
  QVariant v = fragmentWithData(utf8);
  if (v.isValid() && v.typeId() != QMetaType::QVariantMap && v.typeId() != QMetaType::QVariantList) {
    addErrorWithCode(EFRAGMENT, QStringLiteral("Valid fragment, but not JSON"));
    return {};
  }
  return v;
}

QVariant JSJsonParser::parse(const char* begin, const char* end, bool isNull) {
  clearErrorTrace();
  if (isNull) {
    addErrorWithCode(EINPUT, QStringLiteral("Input was 'nil'"));
    return {};
  }
  if (end - begin > kMaxTextBytes) {
    addErrorWithCode(EINPUT, textTooLarge());
    return {};
  }
  // depth_ must be reset here because failing scanners return without undoing their increment.
  depth_ = 0;
  valueBytes_ = 0;
  // The memory budget grows with the text: a 1,000-byte text may charge 1,000 × 14 + 262,144 =
  // 276,144 bytes of values before charge() refuses.
  valueBudget_ = (end - begin) * kMaxValueBytesPerTextByte + kValueAllowanceBytes;
  keys_.clear();
  c_ = begin;
  end_ = end;
  QVariant value;
  const bool read = scanValue(&value);
  // The key cache is emptied again whether or not the scan succeeded, so no keys are held between
  // calls.
  keys_.clear();
  if (!read) return {};
  skipWhitespace();
  // Only whitespace may follow the top value: "[1] x" fails with ETRAILGARBAGE.
  if (c_ != end_) {
    addErrorWithCode(ETRAILGARBAGE, QStringLiteral("Garbage after JSON"));
    return {};
  }
  return value;
}

void JSJsonParser::skipWhitespace() {
  while (c_ < end_ && isWhitespace(*c_)) ++c_;
}

bool JSJsonParser::scanRestOf(const char* word, const char* error) {
  const size_t n = std::strlen(word);
  // The length check comes first so memcmp never reads past end_; "tru" at the end of the text
  // fails as EPARSE.
  if (size_t(end_ - c_) >= n && std::memcmp(c_, word, n) == 0) {
    c_ += n;
    return true;
  }
  addErrorWithCode(EPARSE, QString::fromLatin1(error));
  return false;
}

QString JSJsonParser::textTooLarge() {
  return QStringLiteral("JSON text too large: over %1 MB, more than any answer of the services")
      .arg(kMaxTextBytes / (1024 * 1024));
}

bool JSJsonParser::charge(qsizetype bytes) {
  // The running total is over the whole parse, not per container; the message rounds the budget
  // down to whole MiB.
  valueBytes_ += bytes;
  if (valueBytes_ <= valueBudget_) return true;
  addErrorWithCode(EINPUT, QStringLiteral("JSON text has too many values for its size: they would take more than "
                                          "%1 MB of memory")
                               .arg(valueBudget_ / (1024 * 1024)));
  return false;
}

bool JSJsonParser::scanValue(QVariant* out) {
  skipWhitespace();
  if (c_ >= end_) {
    addErrorWithCode(EEOF, QStringLiteral("Unexpected end of string"));
    return false;
  }
  // The first character is consumed before dispatch, so each scanner starts just past its opening
  // bracket or quote, or past the 't', 'f' or 'n'.
  const char ch = *c_++;
  switch (ch) {
    case '[': return scanArray(out);
    case '{': return scanObject(out);
    case '"': {
      QString s;
      if (!scanString(&s)) return false;
      *out = s;
      return true;
    }
    case 't':
      if (!scanRestOf("rue", "Expected 'true'")) return false;
      *out = true;
      return true;
    case 'f':
      if (!scanRestOf("alse", "Expected 'false'")) return false;
      *out = false;
      return true;
    case 'n':
      if (!scanRestOf("ull", "Expected 'null'")) return false;
      *out = QVariant::fromValue(nullptr);
      return true;
    case '+':
      addErrorWithCode(EPARSENUM, QStringLiteral("Leading + disallowed in number"));
      return false;
    default:
      if (ch == '-' || isDigit(ch)) {
        --c_;
        return scanNumber(out);
      }
      addErrorWithCode(EPARSE, QStringLiteral("Unrecognised leading character"));
      return false;
  }
}

bool JSJsonParser::scanArray(QVariant* out) {
  // Depth counts open arrays and objects together; with the default limit of 512 the 513th nested
  // bracket fails with EDEPTH.
  if (++depth_ > effectiveMaxDepth()) {
    addErrorWithCode(EDEPTH, QStringLiteral("Nested too deep"));
    return false;
  }
  // No room is reserved up front: an empty array allocates nothing, and a
  // list grows as values arrive.
  QVariantList array;
  skipWhitespace();
  // An empty array returns before the loop, which lets the loop treat ']' right after a ',' as a
  // trailing comma.
  if (c_ < end_ && *c_ == ']') {
    ++c_;
    --depth_;
    *out = array;
    return true;
  }
  while (c_ < end_) {
    QVariant v;
    if (!scanValue(&v)) {
      // The inner error stays in the trace; this context error goes on top unless the inner one
      // was a limit refusal.
      addContextError(EPARSE, QStringLiteral("Expected value while parsing array"));
      return false;
    }
    // Each element is charged after it is read, so nested contents are charged before their
    // container's entry.
    if (!charge(kListEntryCost)) return false;
    array.append(v);
    skipWhitespace();
    if (c_ >= end_) break;
    if (*c_ == ']') {
      ++c_;
      --depth_;
      *out = array;
      return true;
    }
    if (*c_ != ',') {
      // Elements must be separated by commas.
      addErrorWithCode(EPARSE, QStringLiteral("Expected ',' or ']' while parsing array"));
      return false;
    }
    ++c_;
    skipWhitespace();
    // "[1,]" fails here as ETRAILCOMMA rather than as a missing value.
    if (c_ < end_ && *c_ == ']') {
      addErrorWithCode(ETRAILCOMMA, QStringLiteral("Trailing comma disallowed in array"));
      return false;
    }
  }
  addErrorWithCode(EEOF, QStringLiteral("End of input while parsing array"));
  return false;
}

bool JSJsonParser::scanObject(QVariant* out) {
  if (++depth_ > effectiveMaxDepth()) {
    addErrorWithCode(EDEPTH, QStringLiteral("Nested too deep"));
    return false;
  }
  QVariantMap object;
  skipWhitespace();
  if (c_ < end_ && *c_ == '}') {
    ++c_;
    --depth_;
    *out = object;
    return true;
  }
  while (c_ < end_) {
    skipWhitespace();
    if (c_ >= end_) break;
    if (*c_ != '"') {
      addErrorWithCode(EPARSE, QStringLiteral("Object key string expected"));
      return false;
    }
    ++c_;
    QString key;
    // Keys are read uncounted and charged through shareKey instead, so a repeated key costs
    // nothing after its first appearance.
    if (!scanString(&key, false) || !shareKey(&key)) return false;
    skipWhitespace();
    if (c_ >= end_ || *c_ != ':') {
      addErrorWithCode(EPARSE, QStringLiteral("Expected ':' separating key and value"));
      return false;
    }
    ++c_;
    QVariant v;
    if (!scanValue(&v)) {
      addContextError(EPARSE, QStringLiteral("Object value expected for key: %1").arg(key));
      return false;
    }
    // The first entry also pays for the map itself, so an empty object costs nothing.
    if (!charge(object.isEmpty() ? kMapCost + kMapEntryCost : kMapEntryCost)) return false;
    // A duplicate key replaces the earlier value: {"a":1,"a":2} yields a map with a = 2, though
    // both values were charged.
    object.insert(key, v);
    skipWhitespace();
    if (c_ >= end_) break;
    if (*c_ == '}') {
      ++c_;
      --depth_;
      *out = object;
      return true;
    }
    if (*c_ != ',') {
      addErrorWithCode(EPARSE, QStringLiteral("Expected ',' or '}' while parsing object"));
      return false;
    }
    ++c_;
    skipWhitespace();
    if (c_ < end_ && *c_ == '}') {
      addErrorWithCode(ETRAILCOMMA, QStringLiteral("Trailing comma disallowed in object"));
      return false;
    }
  }
  addErrorWithCode(EEOF, QStringLiteral("End of input while parsing object"));
  return false;
}

bool JSJsonParser::shareKey(QString* key) {
  // Answers repeat the same few keys in every object: each is kept once,
  // and counted once.
  if (const auto it = keys_.constFind(*key); it != keys_.cend()) {
    *key = *it;
    return true;
  }
  // Once the cache holds kMaxSharedKeys keys, new keys are still charged but no longer cached, so
  // they are charged again on each repeat.
  if (keys_.size() < kMaxSharedKeys) keys_.insert(*key);
  return key->isEmpty() || charge(kStringCost);
}

bool JSJsonParser::scanString(QString* out, bool counted) {
  // Empty, not null, and allocating nothing until a character arrives.
  QString s = QStringLiteral("");
  for (;;) {
    // The longest run of plain bytes, decoded as UTF-8 in one go.
    const char* run = c_;
    while (c_ < end_ && *c_ != '"' && *c_ != '\\' && static_cast<unsigned char>(*c_) >= 32) ++c_;
    if (c_ > run) {
      // Runs only stop at ASCII bytes, so a well-formed multi-byte character never straddles two
      // runs and a stateless decoder per run suffices.
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      QString piece = decoder.decode(QByteArrayView(run, c_ - run));
      if (decoder.hasError()) {
        addErrorWithCode(EUNICODE, QStringLiteral("Broken unicode character"));
        return false;
      }
      s += piece;
    }
    if (c_ >= end_) {
      // The end of the text reads as the terminating NUL of a C string would.
      addErrorWithCode(ECTRL, QStringLiteral("Unescaped control character '0x%1'").arg(0, 0, 16));
      return false;
    }
    const unsigned char ch = static_cast<unsigned char>(*c_);
    if (ch == '"') {
      ++c_;
      // As with keys, an empty string value is never charged; the only uncounted reads are keys,
      // which shareKey charges.
      if (counted && !s.isEmpty() && !charge(kStringCost)) return false;
      *out = s;
      return true;
    }
    if (ch < 32) {
      addErrorWithCode(ECTRL, QStringLiteral("Unescaped control character '0x%1'").arg(uint(ch), 0, 16));
      return false;
    }
    // A backslash.
    ++c_;
    if (c_ >= end_) {
      addErrorWithCode(EEOF, QStringLiteral("Unexpected EOF while parsing string"));
      return false;
    }
    const unsigned char esc = static_cast<unsigned char>(*c_++);
    // Only the JSON escapes are accepted; anything else, such as "\x", fails with EESCAPE.
    switch (esc) {
      case '"':
      case '\\':
      case '/': s += QChar(esc); break;
      case 'b': s += QChar(8); break;
      case 'f': s += QChar(12); break;
      case 'n': s += QChar(10); break;
      case 'r': s += QChar(13); break;
      case 't': s += QChar(9); break;
      case 'u':
        if (!scanUnicodeChar(&s)) {
          addErrorWithCode(EUNICODE, QStringLiteral("Broken unicode character"));
          return false;
        }
        break;
      default:
        addErrorWithCode(EESCAPE, QStringLiteral("Illegal escape sequence '0x%1'").arg(uint(esc), 0, 16));
        return false;
    }
    // Text ending just after an escape reports EEOF here instead of the control-character error
    // the next pass would give.
    if (c_ >= end_) {
      addErrorWithCode(EEOF, QStringLiteral("Unexpected EOF while parsing string"));
      return false;
    }
  }
}

bool JSJsonParser::scanHexQuad(char16_t* out) {
  char16_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (c_ >= end_) {
      addErrorWithCode(EUNICODE, QStringLiteral("Missing hex digit in quad"));
      return false;
    }
    const char ch = *c_;
    int digit;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    else {
      addErrorWithCode(EUNICODE, QStringLiteral("Missing hex digit in quad"));
      return false;
    }
    ++c_;
    // Four digits fit exactly in 16 bits: "00e9" builds 0, 0, 14, then 233.
    value = char16_t(value * 16 + digit);
  }
  *out = value;
  return true;
}

bool JSJsonParser::scanUnicodeChar(QString* out) {
  char16_t hi = 0, lo = 0;
  if (!scanHexQuad(&hi)) {
    addErrorWithCode(EUNICODE, QStringLiteral("Missing hex quad"));
    return false;
  }
  if (hi >= 0xD800 && hi <= 0xDBFF) {
    if (!(end_ - c_ >= 2 && c_[0] == '\\' && c_[1] == 'u')) {
      addErrorWithCode(EUNICODE, QStringLiteral("Missing low character in surrogate pair"));
      return false;
    }
    c_ += 2;
    if (!scanHexQuad(&lo)) {
      addErrorWithCode(EUNICODE, QStringLiteral("Missing low character in surrogate pair"));
      return false;
    }
    if (lo < 0xDC00 || lo > 0xDFFF) {
      addErrorWithCode(EUNICODE, QStringLiteral("Invalid low surrogate char"));
      return false;
    }
    *out += QChar(hi);
    *out += QChar(lo);
    return true;
  }
  if (hi >= 0xDC00 && hi <= 0xDFFF) {
    addErrorWithCode(EUNICODE, QStringLiteral("Invalid high character in surrogate pair"));
    return false;
  }
  *out += QChar(hi);
  return true;
}

bool JSJsonParser::scanNumber(QVariant* out) {
  const char* start = c_;
  bool integral = true;
  if (c_ < end_ && *c_ == '-') {
    ++c_;
    if (c_ >= end_ || !isDigit(*c_)) {
      addErrorWithCode(EPARSENUM, QStringLiteral("No digits after initial minus"));
      return false;
    }
  }
  // scanValue only calls here on '-' or a digit, and a minus was checked to be followed by a
  // digit, so c_ is in range.
  if (*c_ == '0') {
    ++c_;
    if (c_ < end_ && isDigit(*c_)) {
      addErrorWithCode(EPARSENUM, QStringLiteral("Leading 0 disallowed in number"));
      return false;
    }
  } else {
    while (c_ < end_ && isDigit(*c_)) ++c_;
  }
  if (c_ < end_ && *c_ == '.') {
    integral = false;
    ++c_;
    if (c_ >= end_ || !isDigit(*c_)) {
      addErrorWithCode(EPARSENUM, QStringLiteral("No digits after decimal point"));
      return false;
    }
    while (c_ < end_ && isDigit(*c_)) ++c_;
  }
  if (c_ < end_ && (*c_ == 'e' || *c_ == 'E')) {
    integral = false;
    ++c_;
    if (c_ < end_ && (*c_ == '+' || *c_ == '-')) ++c_;
    if (c_ >= end_ || !isDigit(*c_)) {
      addErrorWithCode(EPARSENUM, QStringLiteral("No digits after exponent"));
      return false;
    }
    while (c_ < end_ && isDigit(*c_)) ++c_;
  }
  // from_chars never looks at the user's locale: "1.5" is one and a half everywhere.
  if (integral) {
    // Integers that overflow fall through to the double path: "9223372036854775808" is out of
    // range for long long and comes back as a double.
    long long v = 0;
    auto res = std::from_chars(start, c_, v);
    if (res.ec == std::errc() && res.ptr == c_) {
      *out = qlonglong(v);
      return true;
    }
  }
  double d = 0;
  // Fractions and exponents always go through double; a value beyond double's range, like "1e400",
  // fails as EPARSENUM.
  auto res = std::from_chars(start, c_, d);
  if (res.ec != std::errc() || res.ptr != c_) {
    addErrorWithCode(EPARSENUM, QStringLiteral("Failed creating decimal instance"));
    return false;
  }
  *out = d;
  return true;
}

}  // namespace tessaly
