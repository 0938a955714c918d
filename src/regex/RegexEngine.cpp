/*
 * Runs the regular-expression operations on the shared RegexCache. perform() checks the request,
 * then under the cache mutex fetches or compiles the expression, checks range and capture numbers,
 * points the expression at the subject range with TextScope and walks the matches with Matcher to
 * build the Result for its Op. Argument and range problems are kept as pending RegexExceptions and
 * thrown after the lock is released; ICU failures clear partial output and throw as well.
 * enumerate() instead clones the cached expression under the lock, runs the caller's callbacks on
 * the clone outside it, and reports ICU failures through *error and a false return.
 */
#include "regex/RegexEngine.h"

#include "regex/RegexCache.h"
#include "regex/RegexConstants.h"

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include <memory>
#include <optional>
#include <vector>

namespace tessaly::regex_detail {

using namespace regex_text;

namespace {

// ICU indexes with int32_t, so sizes at or above this value are refused.
constexpr qsizetype kIntMax = 0x7FFFFFFF;
// TextScope points the expression here after each operation, so it keeps no pointer into a
// caller's string.
const UChar kEmptyText[1] = {0};

const UChar* units(const QString& s) { return reinterpret_cast<const UChar*>(s.utf16()); }

QString reasonFor(const Caller& caller, const QString& message) {
  // For example, kind '-' with kRegexNull gives "*** -[QString <name>]: The regular expression
  // argument is NULL.".
  return QStringLiteral("*** %1[QString %2]: %3").arg(QChar::fromLatin1(caller.kind), QLatin1String(caller.name), message);
}

RegexException exceptionFor(const Caller& caller, const QString& name, const QString& message,
                            QVariantMap info = {}) {
  return RegexException(QString(name), reasonFor(caller, message), std::move(info));
}

QVariantMap baseInfo(const QString* regex, RGXRegexOptions options) {
  QVariantMap info;
  // A null pointer or a null QString both record "<NULL regex>", so the map exists before the null
  // check throws.
  info.insert(RGXICURegexRegexErrorKey, regex && !regex->isNull() ? *regex : QStringLiteral("<NULL regex>"));
  info.insert(RGXICURegexRegexOptionsErrorKey, options);
  return info;
}

QVariant rangeValue(RegexRange r) { return QVariantList{r.location, r.length}; }

// The range with ToEnd resolved, or the reason it cannot be used.
std::optional<QString> resolveRange(const QString& subject, RegexRange in, RegexRange* out) {
  const qsizetype size = subject.size();
  if (in.location < 0 || in.location > size) return QString(kRangeOutOfBounds);
  // ToEnd means the rest of the subject: for a 10-unit subject and location 4 the length becomes
  // 6; location 10 is allowed and gives an empty range.
  const qsizetype length = in.length == RegexRange::ToEnd ? size - in.location : in.length;
  // Written as a comparison against size - location, so a huge length cannot overflow the sum.
  if (length < 0 || length > size - in.location) return QString(kRangeOutOfBounds);
  // Checked after the bounds, so a bad location is reported before an over-long subject.
  if (size >= kIntMax) return QString(kStringTooLong);
  *out = {in.location, length};
  return std::nullopt;
}

// Points an expression at part of a subject for the life of the scope, and
// away from it afterwards so that nothing refers to the caller's string.
class TextScope {
 public:
  TextScope(URegularExpression* re, const QString& subject, RegexRange range, UErrorCode* status) : re_(re) {
    // ICU sees only the range; the positions it returns are relative to range.location, which
    // Matcher adds back as base.
    uregex_setText(re, units(subject) + range.location, int32_t(range.length), status);
  }
  ~TextScope() {
    // A separate status, so a failure while detaching never overwrites the operation's status.
    UErrorCode s = U_ZERO_ERROR;
    uregex_setText(re_, kEmptyText, 0, &s);
  }
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  URegularExpression* re_;
};

// Steps through the matches of an expression whose text is the range.
struct Matcher {
  URegularExpression* re;
  qsizetype base;    // the range's location in the subject
  qsizetype length;  // the range's length
  int groups;
  UErrorCode* status;

  // Does not call ICU after an earlier failure and returns false when findNext fails, so match
  // loops end on errors without a separate check.
  bool next() { return U_SUCCESS(*status) && uregex_findNext(re, status) && U_SUCCESS(*status); }
  RegexRange group(int g) {
    const int32_t s = uregex_start(re, g, status);
    const int32_t e = uregex_end(re, g, status);
    // A negative start means the group took no part in this match, and it gives notFound like a
    // failure does; otherwise a match at 2..5 in a range starting at 10 gives {12, 3}.
    if (U_FAILURE(*status) || s < 0) return RegexRange::notFound();
    return {base + s, qsizetype(e - s)};
  }
  std::vector<RegexRange> captures() {
    std::vector<RegexRange> out;
    // Slot 0 is the whole match, then groups 1..groups, so there are groups + 1 slots.
    out.reserve(size_t(groups) + 1);
    for (int g = 0; g <= groups; ++g) out.push_back(group(g));
    return out;
  }
};

// Text of a recorded range; an empty range, or a capture that took no part
// in the match, gives "".
QString textOf(const QString& subject, RegexRange r) {
  // Returns a non-null empty string, so no text handed to callers is null.
  if (r.isNotFound() || r.length == 0) return QStringLiteral("");
  return subject.mid(r.location, r.length);
}

// The pieces between matches, each followed by the captures of the match
// that ended it. An empty match right where the previous one ended is
// skipped, and trailing empty pieces are dropped with their captures.
std::vector<std::vector<RegexRange>> splitGroups(Matcher& m) {
  std::vector<std::vector<RegexRange>> out;
  qsizetype previousEnd = 0;  // relative to the range
  while (m.next()) {
    const RegexRange whole = m.group(0);
    const qsizetype start = whole.location - m.base;
    // An empty match at the range start or right at the previous match's end makes no empty piece;
    // an empty match anywhere else still splits.
    if (whole.length == 0 && start == previousEnd) continue;
    // The piece runs from the previous match's end to this match's start, and the match's captures
    // 1..groups follow it.
    std::vector<RegexRange> group{RegexRange{m.base + previousEnd, start - previousEnd}};
    for (int g = 1; g <= m.groups; ++g) group.push_back(m.group(g));
    out.push_back(std::move(group));
    previousEnd = start + whole.length;
  }
  // An ICU failure drops every piece; callers see the failure through the status.
  if (U_FAILURE(*m.status)) return {};
  // The tail gets no captures. Splitting "a,,," on "," gives "a" and two empty pieces, with no
  // tail because the last match ends the range; the trailing empties are then popped, leaving only
  // "a".
  if (previousEnd != m.length) out.push_back({RegexRange{m.base + previousEnd, m.length - previousEnd}});
  while (!out.empty() && out.back().front().length == 0) out.pop_back();
  return out;
}

// count stays -1 unless the replacement finished; tooLong holds the message when a size limit is
// hit.
struct ReplaceOutcome {
  QString text;
  qsizetype count = -1;
  std::optional<QString> tooLong;
};

ReplaceOutcome replaceAll(URegularExpression* re, const QString& subject, RegexRange range, const QString& replacement,
                          UErrorCode* status) {
  ReplaceOutcome result;
  const qsizetype size = subject.size();
  // perform() throws kReplacementTooLong as a range exception.
  if (replacement.size() >= kIntMax || size / 2 + 2 * replacement.size() >= kIntMax) {
    result.tooLong = QString(kReplacementTooLong);
    return result;
  }
  // First guess at the output size: for a 100-unit subject and a 3-unit replacement it is 100 + 50
  // + 6 + 16 = 172.
  qsizetype capacity = size + size / 2 + 2 * replacement.size() + 16;
  // A pass that overflows still measures the full size, and the next pass allocates that size plus
  // 8; after three passes the loop gives up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<UChar> out(size_t(capacity) + 1);
    UChar* dest = out.data();
    int32_t room = int32_t(capacity);
    UErrorCode find = U_ZERO_ERROR;
    UErrorCode append = U_ZERO_ERROR;
    // Each pass starts matching again from the start of the text, since the previous pass used up
    // the matches.
    uregex_reset(re, 0, &find);
    // For an empty range the code treats this status as success, so the pass finds no match and
    // builds an empty result.
    if (find == U_INDEX_OUTOFBOUNDS_ERROR && range.length == 0) find = U_ZERO_ERROR;
    qsizetype needed = 0, count = 0;
    // Separate statuses: ICU keeps measuring after the output is full (a
    // buffer-overflow status on append), but findNext stops on any failure.
    while (U_SUCCESS(find) && uregex_findNext(re, &find)) {
      // appendReplacement returns the length the replacement needs even after the buffer is full,
      // so needed adds up to the whole output.
      needed += uregex_appendReplacement(re, units(replacement), int32_t(replacement.size()), &dest, &room, &append);
      ++count;
      // Any append error other than overflow ends the loop and is reported below, after the tail
      // is skipped.
      if (U_FAILURE(append) && append != U_BUFFER_OVERFLOW_ERROR) break;
    }
    if (U_FAILURE(find)) {
      *status = find;
      return result;
    }
    // The tail after the last match is added only when every append so far worked or merely
    // overflowed.
    if (U_SUCCESS(append) || append == U_BUFFER_OVERFLOW_ERROR) needed += uregex_appendTail(re, &dest, &room, &append);
    // Output that exactly fills the buffer has no terminator, so it is retried with more room like
    // an overflow.
    if (append == U_STRING_NOT_TERMINATED_WARNING) append = U_BUFFER_OVERFLOW_ERROR;
    if (append == U_BUFFER_OVERFLOW_ERROR) {
      // perform() throws kReplacedTooLong as an internal inconsistency rather than a range error.
      if (needed + 4 >= kIntMax) {
        result.tooLong = QString(kReplacedTooLong);
        return result;
      }
      // For example, a pass that measures needed = 300 retries with a capacity of 308.
      capacity = needed + 8;
      continue;
    }
    if (U_FAILURE(append)) {
      *status = append;
      return result;
    }
    result.count = count;
    // With no match over the whole subject, the subject itself is returned instead of a copy of
    // the buffer.
    if (needed == 0) result.text = QStringLiteral("");
    else if (count == 0 && needed == size) result.text = subject;
    else result.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(out.data()), needed);
    return result;
  }
  *status = U_BUFFER_OVERFLOW_ERROR;
  return result;
}

}  // namespace

// Argument checks run in a fixed order, each throwing: null pattern, null replacement for
// ReplaceAll, then keys and captures for the dictionary operations, where captures needs at least
// as many items as keys.
Result perform(const Caller& caller, const Request& rq) {
  // Cleared first, so a success never leaves an older error behind.
  if (rq.error) *rq.error = {};
  const QVariantMap info = baseInfo(rq.regex, rq.options);
  if (!rq.regex || rq.regex->isNull()) throw exceptionFor(caller, kInvalidArgumentException, kRegexNull, info);
  if (rq.op == Op::ReplaceAll && (!rq.replacement || rq.replacement->isNull()))
    throw exceptionFor(caller, kInvalidArgumentException, kReplacementNull, info);
  if (rq.op == Op::Dictionary || rq.op == Op::Dictionaries) {
    if (!rq.keys) throw exceptionFor(caller, kInvalidArgumentException, kKeysNull, info);
    if (!rq.captures || rq.captures->size() < rq.keys->size())
      throw exceptionFor(caller, kInvalidArgumentException, kCapturesNull, info);
  }
  static const QString kNoSubject = QStringLiteral("");
  // A null subject pointer is matched as an empty subject.
  const QString& subject = rq.subject ? *rq.subject : kNoSubject;

  Result r;
  std::optional<RegexException> pending;
  UErrorCode status = U_ZERO_ERROR;
  {
    RegexCache& cache = RegexCache::shared();
    // Held for the whole operation because an ICU expression cannot be shared between threads;
    // exceptions wait in pending until the lock is released.
    std::lock_guard lock(cache.mutex());
    RegexCache::Entry* entry = cache.lookup(*rq.regex, rq.options, rq.error, &pending);
    // The cache's too-long exception names no caller, so it is rebuilt here with this caller and
    // the info map.
    if (pending) pending = exceptionFor(caller, pending->name(), pending->reason(), info);
    if (entry) {
      r.compiled = true;
      QVariantMap where = info;
      where.insert(RGXICURegexSubjectStringErrorKey, subject);
      where.insert(RGXICURegexSubjectRangeErrorKey, rangeValue(rq.range));
      const int groups = entry->captureCount;
      // The range is checked before capture numbers. Capture 0 is the whole match, so valid
      // numbers run 0..groups: with 2 groups, capture 3 fails.
      if (auto bad = resolveRange(subject, rq.range, &r.resolvedRange)) {
        pending = exceptionFor(caller, kRangeException, *bad, where);
      } else if ((rq.op == Op::FirstRange || rq.op == Op::AllMatches) && (rq.capture < 0 || rq.capture > groups)) {
        pending = exceptionFor(caller, kInvalidArgumentException, kCaptureInvalid, where);
      } else if (rq.op == Op::Dictionary || rq.op == Op::Dictionaries) {
        const qsizetype n = rq.keys->size();
        // Stops at the first null key or bad capture, and the message counts keys from 1.
        for (qsizetype i = 0; i < n && !pending; ++i) {
          const QString& key = rq.keys->at(i);
          const int capture = rq.captures->at(i);
          if (key.isNull())
            pending = exceptionFor(caller, kInvalidArgumentException, QString(kCaptureKeyNull).arg(i + 1).arg(n), where);
          else if (capture < 0 || capture > groups)
            pending = exceptionFor(caller, kInvalidArgumentException,
                                   QString(kCaptureForKeyInvalid).arg(capture).arg(i + 1).arg(n).arg(key), where);
        }
      }
      if (!pending) {
        const RegexRange range = r.resolvedRange;
        // Destroyed at the end of this block, still under the lock, so the cached expression never
        // keeps the subject after this call.
        TextScope text(entry->regex, subject, range, &status);
        Matcher m{entry->regex, range.location, range.length, groups, &status};
        switch (rq.op) {
          case Op::Split:
            for (const auto& group : splitGroups(m))
              for (const RegexRange& piece : group) r.strings.append(textOf(subject, piece));
            break;
          case Op::ReplaceAll: {
            ReplaceOutcome out = replaceAll(entry->regex, subject, range, *rq.replacement, &status);
            if (out.tooLong) {
              QVariantMap more = where;
              more.insert(RGXICURegexReplacementStringErrorKey, *rq.replacement);
              // The message tells the limits apart: an over-long result is an internal
              // inconsistency, an over-long replacement a range error.
              const bool replaced = *out.tooLong == QString(kReplacedTooLong);
              pending = exceptionFor(caller, replaced ? kInternalInconsistencyException : kRangeException,
                                     *out.tooLong, more);
            }
            r.replaced = out.text;
            r.count = out.count;
            break;
          }
          case Op::FirstRange:
            // Only the first match is read; with none, r.range is not set.
            if (m.next()) r.range = m.group(rq.capture);
            break;
          case Op::AllMatches:
            while (m.next()) r.strings.append(textOf(subject, m.group(rq.capture)));
            break;
          case Op::AllCaptures:
            while (m.next()) {
              QStringList one;
              for (const RegexRange& c : m.captures()) one.append(textOf(subject, c));
              r.arrays.append(one);
            }
            break;
          case Op::FirstCaptures:
            if (m.next())
              for (const RegexRange& c : m.captures()) r.strings.append(textOf(subject, c));
            break;
          case Op::Dictionary:
          case Op::Dictionaries:
            while (m.next()) {
              QVariantMap dict;
              for (qsizetype i = 0; i < rq.keys->size(); ++i)
                dict.insert(rq.keys->at(i), textOf(subject, m.group(rq.captures->at(i))));
              r.dictionaries.append(dict);
              // Dictionary keeps only the first match and Dictionaries every match, each as a map
              // from key to captured text.
              if (rq.op == Op::Dictionary) break;
            }
            break;
        }
        // An ICU failure anywhere in the switch drops all partial output, so nothing half-built is
        // returned.
        if (U_FAILURE(status)) {
          r.strings.clear();
          r.arrays.clear();
          r.dictionaries.clear();
          r.range = RegexRange::notFound();
          r.replaced = QString();
          r.count = -1;
        }
      }
    }
  }
  // A pending exception is thrown in preference to an ICU status.
  if (pending) throw *pending;
  // An ICU failure becomes an RGXICURegexException carrying the status, its name, the subject, the
  // range as given and any replacement.
  if (U_FAILURE(status)) {
    QVariantMap more = info;
    more.insert(RGXICURegexErrorCodeErrorKey, int(status));
    more.insert(RGXICURegexErrorNameErrorKey, QString::fromLatin1(u_errorName(status)));
    more.insert(RGXICURegexSubjectStringErrorKey, subject);
    more.insert(RGXICURegexSubjectRangeErrorKey, rangeValue(rq.range));
    if (rq.replacement) more.insert(RGXICURegexReplacementStringErrorKey, *rq.replacement);
    throw exceptionFor(caller, RGXICURegexException,
                       QString(kIcuError).arg(int(status)).arg(QString::fromLatin1(u_errorName(status))), more);
  }
  return r;
}

// Returns the group count, or -1 with *error filled when the pattern does not compile; a too-long
// pattern throws.
qsizetype captureCount(const Caller& caller, const QString& regex, RGXRegexOptions options, ErrorPtr* error) {
  if (error) *error = {};
  if (regex.isNull()) throw exceptionFor(caller, kInvalidArgumentException, kRegexNull, baseInfo(&regex, options));
  std::optional<RegexException> pending;
  qsizetype count = -1;
  {
    RegexCache& cache = RegexCache::shared();
    std::lock_guard lock(cache.mutex());
    if (RegexCache::Entry* entry = cache.lookup(regex, options, error, &pending)) count = entry->captureCount;
  }
  if (pending) throw exceptionFor(caller, pending->name(), pending->reason(),
                                  baseInfo(&regex, options));
  return count;
}

namespace {

struct RegexCloseDeleter {
  void operator()(URegularExpression* re) const { uregex_close(re); }
};

// The callback always gets groups + 1 slots; slots past the given ranges are notFound, so a split
// tail, which carries only its piece, still fills every slot.
void callMatchBlock(const RegexMatchBlock& block, const QString& subject, const std::vector<RegexRange>& ranges,
                    qsizetype groups, bool wantStrings, bool* stop) {
  QStringList strings;
  QList<RegexRange> list;
  for (qsizetype g = 0; g <= groups; ++g) {
    const RegexRange r = g < qsizetype(ranges.size()) ? ranges[size_t(g)] : RegexRange::notFound();
    list.append(r);
    strings.append(wantStrings ? textOf(subject, r) : QStringLiteral(""));
  }
  block(groups, strings, list, stop);
}

}  // namespace

bool enumerate(const Caller& caller, Op op, const QString& regex, RGXRegexOptions options, const QString& subjectIn,
               RegexRange rangeIn, RGXRegexEnumerationOptions enumerationOptions, ErrorPtr* error,
               const RegexMatchBlock& match, const RegexReplaceBlock& replace, QString* replaced, qsizetype* count,
               RegexRange* resolvedRange) {
  if (error) *error = {};
  if (count) *count = -1;
  QVariantMap info = baseInfo(&regex, options);
  info.insert(RGXICURegexEnumerationOptionsErrorKey, enumerationOptions);
  const RGXRegexEnumerationOptions allowed = RGXRegexEnumerationCapturedStringsNotRequired |
                                             RGXRegexEnumerationReleaseStringReturnedByReplacementBlock |
                                             RGXRegexEnumerationFastCapturedStringsXXX;
  // Rejects unknown flag bits, and CapturedStringsNotRequired combined with
  // FastCapturedStringsXXX, before the pattern is even checked.
  if ((enumerationOptions & ~allowed) != 0 ||
      ((enumerationOptions & RGXRegexEnumerationCapturedStringsNotRequired) &&
       (enumerationOptions & RGXRegexEnumerationFastCapturedStringsXXX)))
    throw exceptionFor(caller, kInvalidArgumentException, kEnumerationOptionsInvalid, info);
  if (regex.isNull()) throw exceptionFor(caller, kInvalidArgumentException, kRegexNull, info);

  // A private copy of the expression and of the subject: the callback runs
  // outside the lock and may itself use any regular-expression operation.
  const QString subject = subjectIn;
  std::unique_ptr<URegularExpression, RegexCloseDeleter> clone;
  qsizetype groups = 0;
  RegexRange range;
  std::optional<RegexException> pending;
  UErrorCode status = U_ZERO_ERROR;
  {
    RegexCache& cache = RegexCache::shared();
    std::lock_guard lock(cache.mutex());
    RegexCache::Entry* entry = cache.lookup(regex, options, error, &pending);
    if (entry) {
      QVariantMap where = info;
      where.insert(RGXICURegexSubjectStringErrorKey, subject);
      where.insert(RGXICURegexSubjectRangeErrorKey, rangeValue(rangeIn));
      if (auto bad = resolveRange(subject, rangeIn, &range)) pending = exceptionFor(caller, kRangeException, *bad, where);
      else {
        // Cloned while the lock is held; the lock is released before any callback runs on the
        // clone.
        clone.reset(uregex_clone(entry->regex, &status));
        groups = entry->captureCount;
      }
    }
  }
  // The cache's exception is rebuilt with this caller, so its name appears in the reason.
  if (pending) throw exceptionFor(caller, pending->name(), pending->reason(), info);
  // No clone and no ICU failure means lookup gave nullptr without a pending exception: the pattern
  // did not compile.
  if (!clone && U_SUCCESS(status)) return false;  // did not compile; *error says why
  if (resolvedRange) *resolvedRange = range;

  qsizetype replacements = 0;
  QString out;
  if (U_SUCCESS(status)) {
    TextScope text(clone.get(), subject, range, &status);
    Matcher m{clone.get(), range.location, range.length, int(groups), &status};
    const bool wantStrings = !(enumerationOptions & RGXRegexEnumerationCapturedStringsNotRequired);
    bool stop = false;
    if (replace) {
      // Copying starts at the range start, so text before the range does not appear in the output.
      qsizetype copied = range.location;
      while (!stop && m.next()) {
        const std::vector<RegexRange> ranges = m.captures();
        QStringList strings;
        QList<RegexRange> list(ranges.begin(), ranges.end());
        for (const RegexRange& r : ranges) strings.append(wantStrings ? textOf(subject, r) : QStringLiteral(""));
        // The text between the previous match and this one is copied unchanged, then the
        // callback's replacement is added.
        out += QStringView(subject).mid(copied, ranges[0].location - copied);
        out += replace(groups, strings, list, &stop);
        // When the callback sets stop, this replacement is still counted and the loop ends before
        // the next match.
        copied = ranges[0].end();
        ++replacements;
      }
      // The rest of the range after the last match is added only when ICU did not fail.
      if (U_SUCCESS(status)) out += QStringView(subject).mid(copied, range.end() - copied);
    } else if (op == Op::Split) {
      for (const auto& group : splitGroups(m)) {
        callMatchBlock(match, subject, group, groups, wantStrings, &stop);
        if (stop) break;
      }
    } else {
      while (!stop && m.next()) callMatchBlock(match, subject, m.captures(), groups, wantStrings, &stop);
    }
  }
  // Unlike perform(), an ICU failure here is reported through *error and a false return, not an
  // exception.
  if (U_FAILURE(status)) {
    if (error) {
      QVariantMap details = info;
      details.insert(RGXICURegexErrorCodeErrorKey, int(status));
      details.insert(RGXICURegexErrorNameErrorKey, QString::fromLatin1(u_errorName(status)));
      details.insert(RGXICURegexSubjectStringErrorKey, subject);
      details.insert(RGXICURegexSubjectRangeErrorKey, rangeValue(rangeIn));
      // When a replace callback was given, the error records -1 as the replaced count.
      if (replace) details.insert(RGXICURegexReplacedCountErrorKey, -1);
      details.insert(kLocalizedDescriptionKey, QString(kEnumerationErrorDescription));
      details.insert(kLocalizedFailureReasonKey, QString(kFailureReason).arg(QString::fromLatin1(u_errorName(status))));
      *error = std::make_shared<const Error>(QString(RGXICURegexErrorDomain), int(status), std::move(details));
    }
    return false;
  }
  // The number of replacements when replacing, and 0 for the other operations.
  if (count) *count = replace ? replacements : 0;
  // With no replacement text built, the caller still gets a non-null empty string.
  if (replaced) *replaced = out.isNull() ? QStringLiteral("") : out;
  return true;
}

// Closes every cached expression; the next use of each pattern compiles again and is counted.
void clearCache() {
  RegexCache& cache = RegexCache::shared();
  std::lock_guard lock(cache.mutex());
  cache.clear();
}

quint64 compileCount() {
  RegexCache& cache = RegexCache::shared();
  std::lock_guard lock(cache.mutex());
  return cache.compileCount();
}

}  // namespace tessaly::regex_detail
