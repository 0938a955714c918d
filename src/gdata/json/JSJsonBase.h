#pragma once
// Shared state of the JSON reader and writer: the error trace and the nesting
// limit. Every failure leaves at least one error in the trace (domain
// "org.morvilean.JSON.ErrorDomain"); each error wraps the one before it, so
// the last error chains back to the first.
//
// An instance is used by one thread at a time; each call resets the trace.

#include "platform/Error.h"

#include <QList>
#include <QString>

namespace tessaly {

extern const char* const kJSJsonErrorDomain;  // "org.morvilean.JSON.ErrorDomain"

enum JSJsonErrorCode {
  EUNSUPPORTED = 1,
  EPARSENUM = 2,
  EPARSE = 3,
  EFRAGMENT = 4,
  ECTRL = 5,
  EUNICODE = 6,
  EDEPTH = 7,
  EESCAPE = 8,
  ETRAILCOMMA = 9,
  ETRAILGARBAGE = 10,
  EEOF = 11,
  EINPUT = 12,
};

class JSJsonBase {
 public:
  // Whatever maxDepth says, nesting never goes deeper than this: the reader
  // and writer recurse once per level and must not exhaust a thread's stack.
  static constexpr unsigned kHardDepthLimit = 1024;
  static constexpr unsigned kDefaultMaxDepth = 512;
  // Texts longer than this (in UTF-8 bytes) are refused before reading. The
  // services' answers (tokens, profiles, upload answers) are kilobytes, a
  // few MiB at most; this leaves room for the largest many times over.
  static constexpr qsizetype kMaxTextBytes = 16 * 1024 * 1024;
  // What the values read may take, at most: this many times the text's
  // size, plus a fixed allowance for short texts. Real answers take two
  // to ten times their size; a text of nothing but "[]," or "0," would
  // take sixteen to twenty-four.
  static constexpr qsizetype kMaxValueBytesPerTextByte = 14;
  static constexpr qsizetype kValueAllowanceBytes = 256 * 1024;

  virtual ~JSJsonBase() = default;

  QList<ErrorPtr> errorTrace() const { return errorTrace_; }
  void addErrorWithCode(int code, const QString& description);
  // Adds an error that says where an inner failure happened ("Expected
  // value while parsing array"), unless that failure was a refusal for a
  // limit (nesting, size): its own text is then the last one, the one a
  // caller reports.
  void addContextError(int code, const QString& description);
  void clearErrorTrace() { errorTrace_.clear(); }

  // kDefaultMaxDepth by default; 0 means no limit of the caller's
  // (kHardDepthLimit still holds).
  unsigned maxDepth() const { return maxDepth_; }
  void setMaxDepth(unsigned depth) { maxDepth_ = depth; }

 protected:
  unsigned effectiveMaxDepth() const {
    return (maxDepth_ == 0 || maxDepth_ > kHardDepthLimit) ? kHardDepthLimit : maxDepth_;
  }
  QList<ErrorPtr> errorTrace_;
  unsigned depth_ = 0;
  unsigned maxDepth_ = kDefaultMaxDepth;

  friend class JSJSON;
};

}  // namespace tessaly
