#pragma once
// What the XML layer accepts before libxml2 sees a byte: the encodings
// (UTF-8 and UTF-16 only, and a declared encoding must name the one the
// bytes are in) and the limits of a document's size, nesting depth and
// attributes per element. libxml2 checks duplicate attributes pairwise, so
// one element with a hundred thousand attributes takes it many seconds; the
// limits are checked by a linear scan first.
//
// Pure functions; any thread.

#include <QByteArray>
#include <QString>

namespace tessaly {

struct GDataXMLLimits {
  // Far past any document a service sends (feeds are kilobytes).
  static constexpr qsizetype kMaxDocumentBytes = 64 * 1024 * 1024;
  // Elements open at once; libxml2's own default is the same.
  static constexpr int kMaxDepth = 256;
  // Attributes (namespace declarations included) on one element.
  static constexpr int kMaxAttributesPerElement = 1024;
};

// The document's text as UTF-8 bytes for the parser (a UTF-8 byte-order mark
// removed, UTF-16 converted), or null bytes with *error saying why: an
// encoding other than UTF-8 and UTF-16 (by byte-order mark, first characters
// or declaration), a declaration naming another encoding than the bytes are
// in, UTF-16 that does not decode, or more than kMaxDocumentBytes.
QByteArray xmlDocumentAsUtf8(const QByteArray& data, QString* error);

// Empty when the UTF-8 document keeps within GDataXMLLimits' depth and
// attribute counts; otherwise why not. Scans in one pass, stopping at the
// first element past a limit; a document that is not well-formed may pass
// (the parser refuses it).
QString xmlLimitsViolation(const QByteArray& utf8);

}  // namespace tessaly
