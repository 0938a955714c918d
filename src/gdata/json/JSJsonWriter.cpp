/*
 * Turns a QVariant tree into JSON text by recursion. appendValue dispatches on the type id: maps
 * and hashes are flattened into key/value lists for appendObject, lists and string lists go to
 * appendArray, and every string and key passes through appendString. The depth_ counter and the
 * humanReadable_ and sortKeys_ switches are shared by all these calls, and depth_ drives both
 * indentation and the nesting limit. A failure anywhere stops the walk at once and returns false
 * up the chain, so the public calls answer a null QString with the reasons left in the error
 * trace.
 */
#include "gdata/json/JSJsonWriter.h"

#include <QStringList>
#include <QVariantHash>
#include <QVariantMap>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tessaly {

namespace {

// Characters written as escapes: C0 and C1 controls, DEL, the quote, the
// backslash, the two JavaScript line terminators and lone surrogates (which
// have no UTF-8 form and would otherwise be lost).
bool needsEscape(const QString& s, qsizetype i) {
  const char16_t c = s[i].unicode();
  if (c < 32 || c == u'"' || c == u'\\' || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
  if (QChar::isHighSurrogate(c)) return !(i + 1 < s.size() && s[i + 1].isLowSurrogate());
  if (QChar::isLowSurrogate(c)) return !(i > 0 && s[i - 1].isHighSurrogate());
  return false;
}

// Matches only a QVariant holding exactly a JSProxyForJsonPtr. A shared pointer to a derived proxy
// type has a different meta type and is not recognised here.
bool isProxy(const QVariant& v) { return v.metaType() == QMetaType::fromType<JSProxyForJsonPtr>(); }

}  // namespace

QString JSJsonWriter::stringWithFragment(const QVariant& value) {
  clearErrorTrace();
  // Reset on every call, because failure paths return before decrementing, so a count left by an
  // earlier failed write must not carry over.
  depth_ = 0;
  QString out;
  out.reserve(128);
  if (!appendValue(value, &out)) return {};
  return out;
}

QString JSJsonWriter::stringWithObject(const QVariant& value) {
  const int t = value.typeId();
  if (t == QMetaType::QVariantMap || t == QMetaType::QVariantHash || t == QMetaType::QVariantList ||
      t == QMetaType::QStringList)
    return stringWithFragment(value);
  if (isProxy(value)) {
    if (auto proxy = value.value<JSProxyForJsonPtr>()) return stringWithFragment(proxy->proxyForJson());
  }
  // Cleared here because stringWithFragment, which normally clears the trace, is never reached on
  // this path.
  clearErrorTrace();
  addErrorWithCode(EFRAGMENT, QStringLiteral("Not valid type for JSON"));
  return {};
}

void JSJsonWriter::appendIndent(QString* out) {
  out->append(QLatin1Char('\n'));
  out->append(QString(int(2 * depth_), QLatin1Char(' ')));
}

bool JSJsonWriter::appendValue(const QVariant& value, QString* out) {
  switch (value.typeId()) {
    case QMetaType::UnknownType:
    // An invalid QVariant (UnknownType) is written as null, the same as one holding nullptr.
    case QMetaType::Nullptr: out->append(QLatin1String("null")); return true;
    case QMetaType::Bool: out->append(value.toBool() ? QLatin1String("true") : QLatin1String("false")); return true;
    case QMetaType::QString: appendString(value.toString(), out); return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar: out->append(QString::number(value.toLongLong())); return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    // Unsigned types take their own path, so a quint64 such as 18446744073709551615 is written as
    // is instead of wrapping to a negative number.
    case QMetaType::UChar: out->append(QString::number(value.toULongLong())); return true;
    case QMetaType::Float:
    case QMetaType::Double: {
      // A float is widened to double first, so the shortest form is that of the double: 0.1f comes
      // out as 0.10000000149011612.
      const double d = value.toDouble();
      if (!std::isfinite(d)) {
        // JSON has no infinities or NaN; writing "nan" would make broken JSON.
        addErrorWithCode(EUNSUPPORTED, QStringLiteral("JSON serialisation not supported for %1")
                                           .arg(QString::number(d)));
        return false;
      }
      char buf[32];
      // to_chars writes the shortest text that reads back to the same double, in the C locale and
      // with no terminating zero, so the length comes from res.ptr. The 32 bytes hold the longest
      // such form.
      auto res = std::to_chars(buf, buf + sizeof buf, d);
      out->append(QLatin1String(buf, int(res.ptr - buf)));
      return true;
    }
    case QMetaType::QVariantList: return appendArray(value.toList(), out);
    case QMetaType::QStringList: {
      QVariantList list;
      for (const QString& s : value.toStringList()) list << s;
      return appendArray(list, out);
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      QList<std::pair<QString, QVariant>> entries;
      // QVariantMap iterates in key order, so its entries arrive sorted already. A QVariantHash
      // has no fixed order unless sortKeys_ is set.
      for (auto it = map.begin(); it != map.end(); ++it) entries.append({it.key(), it.value()});
      return appendObject(entries, out);
    }
    case QMetaType::QVariantHash: {
      const QVariantHash hash = value.toHash();
      QList<std::pair<QString, QVariant>> entries;
      for (auto it = hash.begin(); it != hash.end(); ++it) entries.append({it.key(), it.value()});
      return appendObject(entries, out);
    }
    default:
      break;
  }
  if (isProxy(value)) {
    if (auto proxy = value.value<JSProxyForJsonPtr>()) return appendValue(proxy->proxyForJson(), out);
  }
  addErrorWithCode(EUNSUPPORTED,
                   QStringLiteral("JSON serialisation not supported for %1").arg(QLatin1String(value.typeName())));
  return false;
}

bool JSJsonWriter::appendObject(const QList<std::pair<QString, QVariant>>& input, QString* out) {
  // Incremented before the check, so the outermost container counts as depth 1 and its entries are
  // indented one level in.
  if (++depth_ > effectiveMaxDepth()) {
    addErrorWithCode(EDEPTH, QStringLiteral("Nested too deep"));
    return false;
  }
  QList<std::pair<QString, QVariant>> entries = input;
  // The entries are a copy, since the input is const. Keys compare as QString, by UTF-16 code
  // units, so "B" sorts before "a".
  if (sortKeys_)
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out->append(QLatin1Char('{'));
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) out->append(QLatin1Char(','));
    first = false;
    if (humanReadable_) appendIndent(out);
    appendString(key, out);
    out->append(humanReadable_ ? QLatin1String(" : ") : QLatin1String(":"));
    if (!appendValue(value, out)) {
      // The key is added as context on top of the nested error, so a deep failure leaves one entry
      // per enclosing object in the trace.
      addContextError(EUNSUPPORTED, QStringLiteral("Unsupported value for key %1 in object").arg(key));
      return false;
    }
  }
  --depth_;
  // depth_ is lowered before the closing indent so the brace lines up with the opening level, and
  // an empty object stays {} with no line break. At top level, {"a":1} becomes "{", a newline, two
  // spaces, "a" : 1, a newline and "}".
  if (humanReadable_ && !entries.isEmpty()) appendIndent(out);
  out->append(QLatin1Char('}'));
  return true;
}

bool JSJsonWriter::appendArray(const QVariantList& list, QString* out) {
  if (++depth_ > effectiveMaxDepth()) {
    addErrorWithCode(EDEPTH, QStringLiteral("Nested too deep"));
    return false;
  }
  out->append(QLatin1Char('['));
  bool first = true;
  for (const QVariant& value : list) {
    if (!first) out->append(QLatin1Char(','));
    first = false;
    if (humanReadable_) appendIndent(out);
    if (!appendValue(value, out)) return false;
  }
  --depth_;
  if (humanReadable_ && !list.isEmpty()) appendIndent(out);
  out->append(QLatin1Char(']'));
  return true;
}

void JSJsonWriter::appendString(const QString& s, QString* out) {
  out->append(QLatin1Char('"'));
  qsizetype i = 0;
  while (i < s.size() && !needsEscape(s, i)) ++i;
  if (i == s.size()) {
    out->append(s);
  } else {
    out->append(QStringView(s).left(i));
    for (; i < s.size(); ++i) {
      const char16_t c = s[i].unicode();
      if (!needsEscape(s, i)) {
        out->append(s[i]);
        continue;
      }
      switch (c) {
        case u'"': out->append(QLatin1String("\\\"")); break;
        case u'\\': out->append(QLatin1String("\\\\")); break;
        case 8: out->append(QLatin1String("\\b")); break;
        case 9: out->append(QLatin1String("\\t")); break;
        case 10: out->append(QLatin1String("\\n")); break;
        case 12: out->append(QLatin1String("\\f")); break;
        case 13: out->append(QLatin1String("\\r")); break;
        default: out->append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'))); break;
      }
    }
  }
  out->append(QLatin1Char('"'));
}

}  // namespace tessaly
