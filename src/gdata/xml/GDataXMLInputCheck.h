#pragma once
// What the XML layer accepts before libxml2 sees a byte: the encodings
// (UTF-8 and UTF-16 only, and a declared encoding must name the one the
// bytes are in) and the limits of a document's size, nesting depth and
// attributes per element. libxml2 checks duplicate attributes pairwise, so
// one element with a hundred thousand attributes takes it many seconds; the
// limits are checked by a linear scan first.
//
// The tree the parser builds is bounded the same way: the scan estimates
// its size from the elements, attributes and texts it counts and refuses a
// document whose tree would take more than a fixed multiple of its size.
//
// Pure functions; any thread.

#include <QByteArray>
#include <QString>

namespace tessaly {

struct GDataXMLLimits {
  // The services' answers (feeds, upload answers, errors) are kilobytes; a
  // few MiB at most. This leaves room for the largest of them many times over.
  static constexpr qsizetype kMaxDocumentBytes = 16 * 1024 * 1024;
  // Elements open at once; libxml2's own default is the same.
  static constexpr int kMaxDepth = 256;
  // Attributes (namespace declarations included) on one element. libxml2
  // compares an element's attributes pairwise.
  static constexpr int kMaxAttributesPerElement = 256;
  // Namespace declarations in scope at any element: libxml2 searches them
  // for every prefixed name, so more of them make each element cost more.
  static constexpr int kMaxNamespacesInScope = 256;
  // The tree libxml2 builds costs about this much per node (its node
  // structures and the allocator's share), text content besides.
  static constexpr qsizetype kElementCost = 128;
  static constexpr qsizetype kAttributeCost = 240;  // the attribute and its value's text node
  static constexpr qsizetype kNamespaceCost = 64;
  static constexpr qsizetype kTextCost = 128;
  // The tree may take at most this many times the document's size, plus a
  // fixed allowance for small documents: a real feed takes about five times
  // its size; a document of nothing but "<b/>" would take thirty-two.
  static constexpr qsizetype kMaxTreeBytesPerDocumentByte = 12;
  static constexpr qsizetype kTreeAllowanceBytes = 256 * 1024;
};

// The document's text as UTF-8 bytes for the parser (a UTF-8 byte-order mark
// removed, UTF-16 converted), or null bytes with *error saying why: an
// encoding other than UTF-8 and UTF-16 (by byte-order mark, first characters
// or declaration), a declaration naming another encoding than the bytes are
// in, UTF-16 that does not decode, or more than kMaxDocumentBytes.
QByteArray xmlDocumentAsUtf8(const QByteArray& data, QString* error);

// The refusal of a document over kMaxDocumentBytes.
QString xmlDocumentTooLarge();

// Empty when the UTF-8 document keeps within GDataXMLLimits (depth,
// attributes per element, namespace declarations in scope and the tree's
// estimated size); otherwise why not, in words for a person. Scans in one
// pass, stopping at the first element past a limit, so libxml2 never builds
// a tree past them; a document that is not well-formed may pass (the parser
// refuses it).
QString xmlLimitsViolation(const QByteArray& utf8);

}  // namespace tessaly
