/*
 * Keeps compiled ICU expressions in a list ordered by last use and turns compile failures into
 * error objects. lookup() returns a matching entry after moving it to the front; on a miss it
 * compiles the pattern, counts the compile, reads the group count and pushes the new entry to the
 * front, closing the last entry first when the list is full. Callers hold mutex() around lookup()
 * and clear().
 */
#include "regex/RegexCache.h"

#include "regex/RegexConstants.h"

#include <unicode/uregex.h>
#include <unicode/utypes.h>

namespace tessaly::regex_detail {

using namespace regex_text;

// A function-local static, so it is built once on first use and its destructor closes what is left
// at exit.
RegexCache& RegexCache::shared() {
  static RegexCache cache;
  return cache;
}

RegexCache::~RegexCache() { clear(); }

void RegexCache::clear() {
  for (Entry& e : entries_) uregex_close(e.regex);
  entries_.clear();
}

ErrorPtr compileError(const QString& pattern, RGXRegexOptions options, int status, int line, int offset,
                      const QString& preContext, const QString& postContext) {
  const QString name = QString::fromLatin1(u_errorName(UErrorCode(status)));
  QVariantMap info;
  info.insert(RGXICURegexRegexErrorKey, pattern);
  info.insert(RGXICURegexRegexOptionsErrorKey, options);
  info.insert(RGXICURegexErrorCodeErrorKey, status);
  info.insert(RGXICURegexErrorNameErrorKey, name);
  info.insert(kLocalizedDescriptionKey, QString(kCompileErrorDescription));
  // lookup() presets line and offset to -1, so position and context are added only when ICU
  // reported a place.
  if (line != -1 || offset != -1) {
    info.insert(RGXICURegexLineErrorKey, line);
    info.insert(RGXICURegexOffsetErrorKey, offset);
    info.insert(RGXICURegexPreContextErrorKey, preContext);
    info.insert(RGXICURegexPostContextErrorKey, postContext);
    info.insert(kLocalizedFailureReasonKey,
                QString(kFailureReasonAt).arg(name).arg(line).arg(offset).arg(preContext, postContext));
  } else {
    info.insert(kLocalizedFailureReasonKey, QString(kFailureReason).arg(name));
  }
  return std::make_shared<const Error>(QString(RGXICURegexErrorDomain), status, std::move(info));
}

RegexCache::Entry* RegexCache::lookup(const QString& pattern, RGXRegexOptions options, ErrorPtr* error,
                                      std::optional<RegexException>* pending) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->options == options && it->pattern == pattern) {
      // splice moves the node without copying, so the tail is always the least recently used
      // entry.
      if (it != entries_.begin()) entries_.splice(entries_.begin(), entries_, it);
      return &entries_.front();
    }
  }
  // ICU takes an int32_t length; the caller rebuilds this pending exception with its own name.
  if (pattern.size() >= 0x7FFFFFFF) {
    pending->emplace(QString(kRangeException), QString(kRegexTooLong));
    return nullptr;
  }
  UParseError parse{};
  parse.line = -1;
  parse.offset = -1;
  UErrorCode status = U_ZERO_ERROR;
  URegularExpression* re = uregex_open(reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()),
                                       options, &parse, &status);
  // Counted even when compiling fails, so compileCount() counts ICU compiles, not entries.
  ++compiles_;
  qint32 groups = -1;
  if (U_SUCCESS(status)) groups = uregex_groupCount(re, &status);
  if (U_FAILURE(status)) {
    if (re) uregex_close(re);
    if (error)
      *error = compileError(pattern, options, status, parse.line, parse.offset,
                            QString::fromUtf16(reinterpret_cast<const char16_t*>(parse.preContext)),
                            QString::fromUtf16(reinterpret_cast<const char16_t*>(parse.postContext)));
    return nullptr;
  }
  // Eviction happens only after a successful compile, so a bad pattern never pushes a good one
  // out; the 53rd distinct pattern closes the oldest.
  if (entries_.size() >= kCapacity) {
    uregex_close(entries_.back().regex);
    entries_.pop_back();
  }
  entries_.push_front(Entry{pattern, options, re, groups});
  return &entries_.front();
}

}  // namespace tessaly::regex_detail
