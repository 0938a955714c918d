/*
 * Each public string operation packs its arguments into a Request and hands it to
 * regex_detail::perform, or, for the callback forms, calls regex_detail::enumerate, then returns
 * the one Result field that its operation fills. Every call passes a Caller with its own public
 * name, so exception reasons name the operation the caller used. The pair forms of the dictionary
 * operations first split their pairs into parallel key and capture lists. The in-place replacers
 * get the new text of the resolved range from the engine and splice it into the subject only after
 * the engine call has returned, and only when something was replaced.
 */
#include "regex/StringRegexAdditions.h"

namespace tessaly {

using regex_detail::Caller;
using regex_detail::Op;
using regex_detail::Request;

namespace {

// Stores the addresses of subject and regex, not copies, so the Request is valid only while the
// caller's arguments live; every caller here passes it to perform before returning. Fields not set
// here keep Request's defaults: no replacement, keys or captures.
Request request(Op op, const QString& subject, const QString& regex, RGXRegexOptions options, RegexRange range,
                ErrorPtr* error, int capture = 0) {
  Request rq;
  rq.op = op;
  rq.regex = &regex;
  rq.options = options;
  rq.capture = capture;
  rq.subject = &subject;
  rq.range = range;
  rq.error = error;
  return rq;
}

// Returns the engine's list of maps: at most one for Op::Dictionary, one per match for
// Op::Dictionaries. Keys and captures go in as pointers to the caller's lists.
QList<QVariantMap> dictionaries(const Caller& caller, Op op, const QString& subject, const QString& regex,
                                const QStringList& keys, const QList<int>& captures, RGXRegexOptions options,
                                RegexRange range, ErrorPtr* error) {
  Request rq = request(op, subject, regex, options, range, error);
  rq.keys = &keys;
  rq.captures = &captures;
  return regex_detail::perform(caller, rq).dictionaries;
}

// Appends each pair's key and capture at the same index, so the pairs ("year", 1), ("month", 2)
// give keys [year, month] and captures [1, 2]; duplicate keys are passed on as given.
void split(const RegexKeysAndCaptures& pairs, QStringList* keys, QList<int>* captures) {
  for (const auto& [key, capture] : pairs) {
    keys->append(key);
    captures->append(capture);
  }
}

}  // namespace

// The Caller kind is '+' because there is no subject string; the result is the engine's count, -1
// when the pattern does not compile.
qsizetype captureCountForRegex(const QString& regex, RGXRegexOptions options, ErrorPtr* error) {
  return regex_detail::captureCount({'+', "captureCountForRegex"}, regex, options, error);
}

// A pattern with no groups has count 0 and so is valid; one that does not compile gives -1, so
// false, and fills *error instead of throwing.
bool isRegexValid(const QString& regex, RGXRegexOptions options, ErrorPtr* error) {
  return regex_detail::captureCount({'-', "isRegexValid"}, regex, options, error) >= 0;
}

QStringList componentsSeparatedByRegex(const QString& subject, const QString& regex, RGXRegexOptions options,
                                       RegexRange range, ErrorPtr* error) {
  return regex_detail::perform({'-', "componentsSeparatedByRegex"},
                               request(Op::Split, subject, regex, options, range, error))
      .strings;
}

// Only whether the first match was found matters; capture stays at the request's default of 0, so
// the whole match is tested.
bool isMatchedByRegex(const QString& subject, const QString& regex, RGXRegexOptions options, RegexRange range,
                      ErrorPtr* error) {
  return !regex_detail::perform({'-', "isMatchedByRegex"},
                                request(Op::FirstRange, subject, regex, options, range, error))
              .range.isNotFound();
}

RegexRange rangeOfRegex(const QString& subject, const QString& regex, RGXRegexOptions options, RegexRange range,
                        int capture, ErrorPtr* error) {
  // Passes `capture` through, so a capture that took no part also gives notFound() even when the
  // pattern matched.
  return regex_detail::perform({'-', "rangeOfRegex"},
                               request(Op::FirstRange, subject, regex, options, range, error, capture))
      .range;
}

QString stringByMatching(const QString& subject, const QString& regex, RGXRegexOptions options, RegexRange range,
                         int capture, ErrorPtr* error) {
  const RegexRange found = regex_detail::perform({'-', "stringByMatching"},
                                                 request(Op::FirstRange, subject, regex, options, range, error, capture))
                               .range;
  // Not found gives a null QString, while a found empty match gives the non-null "", so callers
  // can tell the two apart with isNull().
  if (found.isNotFound()) return {};
  // For example, on "abc defg" a found range {4, 3} gives "def".
  return found.length == 0 ? QStringLiteral("") : subject.mid(found.location, found.length);
}

QString stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex, const QString& replacement,
                                            RGXRegexOptions options, RegexRange range, ErrorPtr* error) {
  // Result.replaced stays null when there is no result, such as a pattern that does not compile,
  // so this returns a null QString then.
  Request rq = request(Op::ReplaceAll, subject, regex, options, range, error);
  rq.replacement = &replacement;
  return regex_detail::perform({'-', "stringByReplacingOccurrencesOfRegex"}, rq).replaced;
}

QStringList componentsMatchedByRegex(const QString& subject, const QString& regex, RGXRegexOptions options,
                                     RegexRange range, int capture, ErrorPtr* error) {
  return regex_detail::perform({'-', "componentsMatchedByRegex"},
                               request(Op::AllMatches, subject, regex, options, range, error, capture))
      .strings;
}

QStringList captureComponentsMatchedByRegex(const QString& subject, const QString& regex, RGXRegexOptions options,
                                            RegexRange range, ErrorPtr* error) {
  return regex_detail::perform({'-', "captureComponentsMatchedByRegex"},
                               request(Op::FirstCaptures, subject, regex, options, range, error))
      .strings;
}

QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                                          RGXRegexOptions options, RegexRange range,
                                                          ErrorPtr* error) {
  return regex_detail::perform({'-', "arrayOfCaptureComponentsMatchedByRegex"},
                               request(Op::AllCaptures, subject, regex, options, range, error))
      .arrays;
}

QVariantMap dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                      const RegexKeysAndCaptures& keysAndCaptures, RGXRegexOptions options,
                                      RegexRange range, ErrorPtr* error) {
  QStringList keys;
  QList<int> captures;
  split(keysAndCaptures, &keys, &captures);
  // Delegates to the list form, which reports the same name in exception reasons.
  return dictionaryByMatchingRegex(subject, regex, keys, captures, options, range, error);
}

QVariantMap dictionaryByMatchingRegex(const QString& subject, const QString& regex, const QStringList& keys,
                                      const QList<int>& captures, RGXRegexOptions options, RegexRange range,
                                      ErrorPtr* error) {
  // value(0) gives an empty map when the engine returned none, whether there was no match or the
  // pattern did not compile.
  return dictionaries({'-', "dictionaryByMatchingRegex"}, Op::Dictionary, subject, regex, keys, captures, options,
                      range, error)
      .value(0);
}

QList<QVariantMap> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                      const RegexKeysAndCaptures& keysAndCaptures,
                                                      RGXRegexOptions options, RegexRange range, ErrorPtr* error) {
  QStringList keys;
  QList<int> captures;
  split(keysAndCaptures, &keys, &captures);
  return arrayOfDictionariesByMatchingRegex(subject, regex, keys, captures, options, range, error);
}

QList<QVariantMap> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                      const QStringList& keys, const QList<int>& captures,
                                                      RGXRegexOptions options, RegexRange range, ErrorPtr* error) {
  return dictionaries({'-', "arrayOfDictionariesByMatchingRegex"}, Op::Dictionaries, subject, regex, keys, captures,
                      options, range, error);
}

bool enumerateStringsMatchedByRegex(const QString& subject, const QString& regex, const RegexMatchBlock& block,
                                    RGXRegexOptions options, RegexRange range, ErrorPtr* error,
                                    RGXRegexEnumerationOptions enumerationOptions) {
  // Op::FirstCaptures with only the match block makes enumerate call `block` once per match with
  // captures 0 to n; no replacement output or count is asked for.
  return regex_detail::enumerate({'-', "enumerateStringsMatchedByRegex"}, Op::FirstCaptures, regex, options, subject,
                                 range, enumerationOptions, error, block, {}, nullptr, nullptr);
}

bool enumerateStringsSeparatedByRegex(const QString& subject, const QString& regex, const RegexMatchBlock& block,
                                      RGXRegexOptions options, RegexRange range, ErrorPtr* error,
                                      RGXRegexEnumerationOptions enumerationOptions) {
  // Op::Split makes the same block run once per piece between matches instead of per match.
  return regex_detail::enumerate({'-', "enumerateStringsSeparatedByRegex"}, Op::Split, regex, options, subject,
                                 range, enumerationOptions, error, block, {}, nullptr, nullptr);
}

QString stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex,
                                            const RegexReplaceBlock& block, RGXRegexOptions options, RegexRange range,
                                            ErrorPtr* error, RGXRegexEnumerationOptions enumerationOptions) {
  QString out;
  // Passing the replace block together with &out makes enumerate build the replaced text; when it
  // returns false the caller gets a null QString, whatever out holds.
  if (!regex_detail::enumerate({'-', "stringByReplacingOccurrencesOfRegex"}, Op::FirstCaptures, regex, options,
                               subject, range, enumerationOptions, error, {}, block, &out, nullptr))
    return {};
  return out;
}

qsizetype replaceOccurrencesOfRegex(QString& subject, const QString& regex, const QString& replacement,
                                    RGXRegexOptions options, RegexRange range, ErrorPtr* error) {
  Request rq = request(Op::ReplaceAll, subject, regex, options, range, error);
  rq.replacement = &replacement;
  // The Request points at subject, so subject is changed only after perform has returned.
  const regex_detail::Result r = regex_detail::perform({'-', "replaceOccurrencesOfRegex"}, rq);
  // A pattern that did not compile gives -1 and leaves subject as it was.
  if (!r.compiled) return -1;
  // With zero replacements subject is not touched. resolvedRange has ToEnd resolved: with the
  // default range on a 10-unit subject it is {0, 10}, so the whole subject is swapped for
  // r.replaced.
  if (r.count > 0) subject.replace(r.resolvedRange.location, r.resolvedRange.length, r.replaced);
  return r.count;
}

qsizetype replaceOccurrencesOfRegex(QString& subject, const QString& regex, const RegexReplaceBlock& block,
                                    RGXRegexOptions options, RegexRange range, ErrorPtr* error,
                                    RGXRegexEnumerationOptions enumerationOptions) {
  QString out;
  qsizetype count = -1;
  RegexRange resolved;
  // enumerate fills count and resolved; a false result returns -1 and leaves subject unchanged,
  // and the splice below happens only after the callbacks have all run.
  if (!regex_detail::enumerate({'-', "replaceOccurrencesOfRegex"}, Op::FirstCaptures, regex, options, subject, range,
                               enumerationOptions, error, {}, block, &out, &count, &resolved))
    return -1;
  if (count > 0) subject.replace(resolved.location, resolved.length, out);
  return count;
}

// Ignores its unnamed argument and makes no engine call.
void flushCachedRegexData(const QString&) {}

// Clears the engine's compiled-pattern cache; the next use of any pattern compiles it again.
void clearStringCache() { regex_detail::clearCache(); }

}  // namespace tessaly
