#pragma once
// Regular-expression operations on strings, over ICU. The subject is always
// the first argument; positions and lengths count UTF-16 units, as QString
// does. Defaults: no options, the whole subject, capture 0, no error.
//
// Any thread may call any of these. Compiled patterns are cached process-wide
// (the 52 most recently used, per text and options) under one lock, which is
// held for each operation and never while a callback runs; callbacks may
// themselves use these operations.
//
// Failures (see RegexTypes.h): a pattern that does not compile gives the
// empty result (null QString, empty list, not-found range, -1 count) and fills
// *error when given; bad arguments and ICU failures while matching throw
// RegexException. A null QString (QString()) as pattern or replacement counts
// as a missing argument and throws; pass "" for an empty one. A null subject
// is the empty string.

#include "regex/RegexEngine.h"
#include "regex/RegexTypes.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tessaly {

// Capture groups of `regex` (the pattern itself is the argument); -1 when it
// does not compile.
qsizetype captureCountForRegex(const QString& regex, RGXRegexOptions options = RGXNoOptions,
                               ErrorPtr* error = nullptr);
bool isRegexValid(const QString& regex, RGXRegexOptions options = RGXNoOptions, ErrorPtr* error = nullptr);

// The pieces of the range between matches, each followed by the texts of the
// captures of the match that ended it. An empty match where the previous one
// ended is skipped; trailing empty pieces are dropped, leading and inner ones
// kept. No match gives the whole range; an empty range gives no pieces.
QStringList componentsSeparatedByRegex(const QString& subject, const QString& regex,
                                       RGXRegexOptions options = RGXNoOptions, RegexRange range = RegexRange::all(),
                                       ErrorPtr* error = nullptr);

bool isMatchedByRegex(const QString& subject, const QString& regex, RGXRegexOptions options = RGXNoOptions,
                      RegexRange range = RegexRange::all(), ErrorPtr* error = nullptr);

// The first match, or its capture `capture`; notFound() when there is none or
// the capture took no part. A capture the pattern does not have throws.
RegexRange rangeOfRegex(const QString& subject, const QString& regex, RGXRegexOptions options = RGXNoOptions,
                        RegexRange range = RegexRange::all(), int capture = 0, ErrorPtr* error = nullptr);
// Its text; a null QString when rangeOfRegex finds nothing.
QString stringByMatching(const QString& subject, const QString& regex, RGXRegexOptions options = RGXNoOptions,
                         RegexRange range = RegexRange::all(), int capture = 0, ErrorPtr* error = nullptr);

// The text of the range with every match replaced. The replacement uses
// ICU's syntax: "$n" inserts capture n, a backslash escapes the next character.
QString stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex, const QString& replacement,
                                            RGXRegexOptions options = RGXNoOptions,
                                            RegexRange range = RegexRange::all(), ErrorPtr* error = nullptr);

// For every match, the text of capture `capture` ("" for a capture that took
// no part).
QStringList componentsMatchedByRegex(const QString& subject, const QString& regex,
                                     RGXRegexOptions options = RGXNoOptions, RegexRange range = RegexRange::all(),
                                     int capture = 0, ErrorPtr* error = nullptr);
// Captures 0 to n of the first match; empty when there is none.
QStringList captureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                            RGXRegexOptions options = RGXNoOptions,
                                            RegexRange range = RegexRange::all(), ErrorPtr* error = nullptr);
// Captures 0 to n of every match.
QList<QStringList> arrayOfCaptureComponentsMatchedByRegex(const QString& subject, const QString& regex,
                                                          RGXRegexOptions options = RGXNoOptions,
                                                          RegexRange range = RegexRange::all(),
                                                          ErrorPtr* error = nullptr);

// Key -> capture text of the first match (empty map when none), or of every match.
using RegexKeysAndCaptures = QList<QPair<QString, int>>;
QVariantMap dictionaryByMatchingRegex(const QString& subject, const QString& regex,
                                      const RegexKeysAndCaptures& keysAndCaptures,
                                      RGXRegexOptions options = RGXNoOptions, RegexRange range = RegexRange::all(),
                                      ErrorPtr* error = nullptr);
QVariantMap dictionaryByMatchingRegex(const QString& subject, const QString& regex, const QStringList& keys,
                                      const QList<int>& captures, RGXRegexOptions options = RGXNoOptions,
                                      RegexRange range = RegexRange::all(), ErrorPtr* error = nullptr);
QList<QVariantMap> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                      const RegexKeysAndCaptures& keysAndCaptures,
                                                      RGXRegexOptions options = RGXNoOptions,
                                                      RegexRange range = RegexRange::all(),
                                                      ErrorPtr* error = nullptr);
QList<QVariantMap> arrayOfDictionariesByMatchingRegex(const QString& subject, const QString& regex,
                                                      const QStringList& keys, const QList<int>& captures,
                                                      RGXRegexOptions options = RGXNoOptions,
                                                      RegexRange range = RegexRange::all(),
                                                      ErrorPtr* error = nullptr);

// Calls `block` for each match (captures 0 to n) or each piece (as
// componentsSeparatedByRegex groups them) until it sets *stop. True when no
// error occurred.
bool enumerateStringsMatchedByRegex(const QString& subject, const QString& regex, const RegexMatchBlock& block,
                                    RGXRegexOptions options = RGXNoOptions, RegexRange range = RegexRange::all(),
                                    ErrorPtr* error = nullptr,
                                    RGXRegexEnumerationOptions enumerationOptions = RGXRegexEnumerationNoOptions);
bool enumerateStringsSeparatedByRegex(const QString& subject, const QString& regex, const RegexMatchBlock& block,
                                      RGXRegexOptions options = RGXNoOptions, RegexRange range = RegexRange::all(),
                                      ErrorPtr* error = nullptr,
                                      RGXRegexEnumerationOptions enumerationOptions = RGXRegexEnumerationNoOptions);
// The text of the range with each match replaced by what `block` returns.
QString stringByReplacingOccurrencesOfRegex(const QString& subject, const QString& regex,
                                            const RegexReplaceBlock& block, RGXRegexOptions options = RGXNoOptions,
                                            RegexRange range = RegexRange::all(), ErrorPtr* error = nullptr,
                                            RGXRegexEnumerationOptions enumerationOptions = RGXRegexEnumerationNoOptions);

// In place: the range of `subject` is replaced by the new text when at least
// one match was replaced. Returns the number of replacements, -1 after an error.
qsizetype replaceOccurrencesOfRegex(QString& subject, const QString& regex, const QString& replacement,
                                    RGXRegexOptions options = RGXNoOptions, RegexRange range = RegexRange::all(),
                                    ErrorPtr* error = nullptr);
qsizetype replaceOccurrencesOfRegex(QString& subject, const QString& regex, const RegexReplaceBlock& block,
                                    RGXRegexOptions options = RGXNoOptions, RegexRange range = RegexRange::all(),
                                    ErrorPtr* error = nullptr,
                                    RGXRegexEnumerationOptions enumerationOptions = RGXRegexEnumerationNoOptions);

// Subjects are never kept between calls, so there is nothing of `subject` to
// forget; kept so that callers written for a cache that did can stay as they are.
void flushCachedRegexData(const QString& subject);
// Forgets every compiled pattern; each is compiled again on its next use.
void clearStringCache();

namespace regex_detail {
quint64 compileCount();  // for tests
}

}  // namespace tessaly
