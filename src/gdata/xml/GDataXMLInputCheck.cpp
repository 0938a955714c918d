/*
 * Turns a document's raw bytes into UTF-8 for the parser and bounds the work the parser will do on
 * it. xmlDocumentAsUtf8 reads the encoding from a byte-order mark or the first bytes, checks that
 * any XML declaration agrees, and returns UTF-8, converting UTF-16. xmlLimitsViolation then makes
 * one pass over that UTF-8. It counts nesting depth, attributes per element, namespace
 * declarations in scope and an estimated tree size, and checks each against GDataXMLLimits. The
 * parser in GDataXMLNode calls them in that order, since the scan reads only ASCII markup bytes.
 */
#include "gdata/xml/GDataXMLInputCheck.h"

#include <QStringDecoder>

#include <cstring>
#include <vector>

namespace tessaly {

namespace {

// Other stands for every encoding the caller refuses.
enum class Encoding { Utf8, Utf16LE, Utf16BE, Other };

Encoding detectEncoding(const QByteArray& d) {
  // Past the end, at() gives 0x100, a value no byte can have, so a short input never matches a
  // pattern: for the one-byte input "<", at(1) is 0x100.
  auto at = [&](qsizetype i) { return i < d.size() ? uchar(d[i]) : 0x100u; };
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return Encoding::Utf8;
  // FF FE followed by two zero bytes is the UTF-32 little-endian mark, so it is refused rather
  // than read as UTF-16LE.
  if (at(0) == 0xFF && at(1) == 0xFE) return at(2) == 0 && at(3) == 0 ? Encoding::Other : Encoding::Utf16LE;
  if (at(0) == 0xFE && at(1) == 0xFF) return Encoding::Utf16BE;
  // Without a byte-order mark, a document starts with "<" (or white space).
  if (at(0) == 0 && at(1) == 0) return Encoding::Other;  // UCS-4 and the like
  // An ASCII character in big-endian 16-bit units is a zero byte and then the character, so "<?"
  // shows as zero, non-zero, zero.
  if (at(0) == 0 && at(1) != 0 && at(2) == 0) return Encoding::Utf16BE;
  // The little-endian form of the same start: character, zero, character, zero.
  if (at(0) != 0 && at(1) == 0 && at(2) != 0 && at(3) == 0) return Encoding::Utf16LE;
  if (at(0) == 0x4C && at(1) == 0x6F && at(2) == 0xA7 && at(3) == 0x94) return Encoding::Other;  // EBCDIC "<?xm"
  // Anything else is taken as UTF-8, an empty input included; the declaration check comes next.
  return Encoding::Utf8;
}

// The encoding named by the XML declaration at the start of `text` (ASCII
// range only), or empty when there is no declaration or it names none.
QByteArray declaredEncoding(const QByteArray& text) {
  // The declaration must start at the first byte; the caller removes a byte-order mark before this
  // call.
  if (!text.startsWith("<?xml")) return {};
  const qsizetype end = text.indexOf("?>");
  if (end < 0) return {};
  // Only the text before the first "?>" is searched, so "encoding" later in the document is never
  // taken for the declaration's.
  const QByteArray decl = text.left(end);
  const qsizetype key = decl.indexOf("encoding");
  if (key < 0) return {};
  // The 8 skips the keyword "encoding" itself; white space may then stand on either side of "=".
  qsizetype i = key + 8;
  auto skipSpace = [&] {
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  };
  skipSpace();
  if (i >= decl.size() || decl[i] != '=') return {};
  ++i;
  skipSpace();
  // XML allows either quote; the value runs to the next quote of the same kind.
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const qsizetype close = decl.indexOf(quote, i);
  if (close < 0) return {};
  // Upper-cased so that "utf-8" and "UTF-8" compare equal in the caller.
  return decl.mid(i, close - i).toUpper();
}

}  // namespace

// The size is checked on the raw bytes and again after a UTF-16 conversion, since UTF-8 can be
// longer: a character taking 2 bytes in UTF-16 may take 3 in UTF-8.
QByteArray xmlDocumentAsUtf8(const QByteArray& data, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return QByteArray();
  };
  if (data.size() > GDataXMLLimits::kMaxDocumentBytes)
    return fail(xmlDocumentTooLarge());
  const Encoding encoding = detectEncoding(data);
  if (encoding == Encoding::Other) return fail(QStringLiteral("XML documents must be in UTF-8 or UTF-16"));
  if (encoding == Encoding::Utf8) {
    // Without the mark, declaredEncoding finds "<?xml" at the first byte and the parser gets plain
    // UTF-8.
    const QByteArray text = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    const QByteArray declared = declaredEncoding(text);
    if (!declared.isEmpty() && declared != "UTF-8" && declared != "UTF8")
      return fail(QStringLiteral("XML documents must be in UTF-8 or UTF-16, not %1").arg(QString::fromLatin1(declared)));
    // Null bytes mean failure, so an empty input comes back as empty bytes, never as null.
    return text.isNull() ? QByteArray("") : text;
  }
  QStringDecoder decoder(encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
  const QString text = decoder.decode(data);
  // A document that does not decode is refused rather than parsed.
  if (decoder.hasError()) return fail(QStringLiteral("the XML document is not valid UTF-16"));
  QByteArray utf8 = text.toUtf8();
  // The decoded mark is U+FEFF, which toUtf8 writes as the three bytes tested here.
  if (utf8.startsWith("\xEF\xBB\xBF")) utf8.remove(0, 3);  // the byte-order mark, converted
  const QByteArray declared = declaredEncoding(utf8);
  // The prefix test also accepts "UTF-16LE" and "UTF-16BE".
  if (!declared.isEmpty() && !declared.startsWith("UTF-16") && !declared.startsWith("UTF16"))
    return fail(QStringLiteral("the XML document is in UTF-16 but declares %1").arg(QString::fromLatin1(declared)));
  if (utf8.size() > GDataXMLLimits::kMaxDocumentBytes) return fail(xmlDocumentTooLarge());
  return utf8;
}

QString xmlDocumentTooLarge() {
  return QStringLiteral("The XML document is too large: over %1 MB, more than any answer of the services")
      .arg(GDataXMLLimits::kMaxDocumentBytes / (1024 * 1024));
}

// Finds each "<" and classifies the markup by what follows it. Comments, CDATA, processing
// instructions and declarations are skipped to their closing delimiters; only start tags are read
// character by character. A missing terminator takes the scan to the end.
QString xmlLimitsViolation(const QByteArray& utf8) {
  using L = GDataXMLLimits;
  const char* d = utf8.constData();
  const qsizetype n = utf8.size();
  auto find = [&](qsizetype from, const char* what) -> qsizetype {
    const qsizetype at = utf8.indexOf(what, from);
    // A missing delimiter gives n, so the caller's pos lands past the end and the loop stops.
    return at < 0 ? n : at;
  };
  auto startsAt = [&](qsizetype at, const char* what) {
    const qsizetype len = qsizetype(std::strlen(what));
    // The length check keeps a match near the end from reading past the buffer.
    return at + len <= n && std::memcmp(d + at, what, size_t(len)) == 0;
  };
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Exactly "xmlns" (the default namespace) or "xmlns:" with a prefix; a bare "xmlns:" of length 6
  // does not count.
  auto isDeclaration = [&](qsizetype from, qsizetype to) {
    const qsizetype len = to - from;
    return (len == 5 && std::memcmp(d + from, "xmlns", 5) == 0) ||
           (len > 6 && std::memcmp(d + from, "xmlns:", 6) == 0);
  };
  // A 1000-byte document gets 12 × 1000 + 262144 = 274144 estimated bytes of tree.
  const qsizetype treeBudget = n * L::kMaxTreeBytesPerDocumentByte + L::kTreeAllowanceBytes;
  qsizetype treeBytes = 0;
  qsizetype nodes = 0;
  // Each call counts a node and adds its estimate; once the running total passes the budget it
  // returns false and the scan stops with tooBig.
  auto charge = [&](qsizetype bytes) {
    ++nodes;
    treeBytes += bytes;
    return treeBytes <= treeBudget;
  };
  auto tooBig = [&] {
    return QStringLiteral(
               "The XML document has too many elements, attributes or texts for its size: its %1 nodes would "
               "take more than %2 MB of memory")
        .arg(nodes)
        .arg(treeBudget / (1024 * 1024));
  };
  // The namespace declarations of each open element, and their sum.
  std::vector<int> declarations;
  // inScope is the sum of the declarations vector; depth counts open elements.
  int inScope = 0;
  int depth = 0;
  qsizetype pos = 0;
  while (pos < n) {
    const void* lt = std::memchr(d + pos, '<', size_t(n - pos));
    const qsizetype textEnd = lt ? static_cast<const char*>(lt) - d : n;
    // A text between tags (white space alone is dropped by the parser).
    for (qsizetype t = pos; t < textEnd; ++t) {
      if (!isSpace(d[t])) {
        // A text is charged once for its whole run, leading white space included, then the inner
        // loop stops: "abc" costs 128 + 3 = 131.
        if (!charge(L::kTextCost + (textEnd - pos))) return tooBig();
        break;
      }
    }
    if (!lt) break;
    const qsizetype p = textEnd + 1;
    if (startsAt(p, "!--")) {
      // A comment is charged like a text node of its full length, delimiters included.
      pos = find(p + 3, "-->") + 3;
      if (!charge(L::kTextCost + (pos - p))) return tooBig();
    } else if (startsAt(p, "![CDATA[")) {
      pos = find(p + 8, "]]>") + 3;
      if (!charge(L::kTextCost + (pos - p))) return tooBig();
    } else if (startsAt(p, "?")) {
      pos = find(p + 1, "?>") + 2;
      if (!charge(L::kTextCost + (pos - p))) return tooBig();
    } else if (startsAt(p, "!")) {
      // Not charged, since parsing stops at a DOCTYPE.
      pos = find(p + 1, ">") + 1;  // a DOCTYPE: the parser refuses it
    } else if (startsAt(p, "/")) {
      // An end tag closes the innermost open element and drops its declarations from scope; the
      // tag's name is not compared.
      --depth;
      if (!declarations.empty()) {
        inScope -= declarations.back();
        declarations.pop_back();
      }
      pos = find(p + 1, ">") + 1;
    } else {
      // A start tag: attributes are "name = value" with quoted values, so
      // every "=" outside quotes is one attribute, named by the word before it.
      if (!charge(L::kElementCost)) return tooBig();
      int attributes = 0;
      int declared = 0;
      char quote = 0;
      bool inWord = false;
      qsizetype wordStart = p, wordEnd = p;
      qsizetype q = p;
      for (; q < n; ++q) {
        const char c = d[q];
        if (quote) {
          // Inside quotes, "=" and ">" belong to the value and are not counted.
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
          inWord = false;
        } else if (c == '=') {
          inWord = false;
          if (++attributes > L::kMaxAttributesPerElement)
            return QStringLiteral("An XML element has more than %1 attributes").arg(L::kMaxAttributesPerElement);
          // wordStart and wordEnd hold the last word before "=": in <a xmlns:g="u" id="1">,
          // "xmlns:g" costs 64 and "id" 240, on top of the element's 128. Both count as
          // attributes.
          if (isDeclaration(wordStart, wordEnd)) {
            ++declared;
            if (!charge(L::kNamespaceCost)) return tooBig();
          } else if (!charge(L::kAttributeCost)) {
            return tooBig();
          }
        } else if (c == '>') {
          break;
        } else if (isSpace(c) || c == '/') {
          inWord = false;
        } else {
          if (!inWord) wordStart = q;
          inWord = true;
          wordEnd = q + 1;
        }
      }
      // The element's own declarations are added to those of its open ancestors.
      if (inScope + declared > L::kMaxNamespacesInScope)
        return QStringLiteral("An XML element has more than %1 namespace declarations in scope")
            .arg(L::kMaxNamespacesInScope);
      // q < n means the tag ended with ">". A tag ending "/>" opens no level, so its declarations
      // never enter inScope.
      if (q < n && d[q - 1] != '/') {
        if (++depth > L::kMaxDepth)
          return QStringLiteral("XML elements are nested more than %1 deep").arg(L::kMaxDepth);
        declarations.push_back(declared);
        inScope += declared;
      }
      pos = q + 1;
    }
  }
  // Empty means the document is within every limit.
  return {};
}

}  // namespace tessaly
