#pragma once
// The engine behind the string operations of StringRegexAdditions.h: one
// dispatcher that checks the arguments, takes the cache lock, runs one
// operation with ICU and, after the lock is released, throws what went wrong;
// and the enumerations that call back once per match outside the lock.
// Internal to src/regex/.

#include "regex/RegexTypes.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace tessaly {

using RegexMatchBlock = std::function<void(qsizetype captureCount, const QStringList& capturedStrings,
                                           const QList<RegexRange>& capturedRanges, bool* stop)>;
using RegexReplaceBlock = std::function<QString(qsizetype captureCount, const QStringList& capturedStrings,
                                                const QList<RegexRange>& capturedRanges, bool* stop)>;

namespace regex_detail {

// Names the public operation in exception reasons: "*** -[QString name]: ...",
// with '+' for operations that do not work on a subject string.
struct Caller {
  char kind;
  const char* name;
};

enum class Op { Split = 1, ReplaceAll = 2, FirstRange = 3, AllMatches = 4, AllCaptures = 5, FirstCaptures = 6,
                Dictionary = 7, Dictionaries = 8 };

struct Request {
  Op op = Op::FirstRange;
  const QString* regex = nullptr;
  RGXRegexOptions options = 0;
  int capture = 0;
  const QString* subject = nullptr;
  RegexRange range;
  const QString* replacement = nullptr;  // ReplaceAll
  ErrorPtr* error = nullptr;
  const QStringList* keys = nullptr;     // Dictionary, Dictionaries
  const QList<int>* captures = nullptr;
};

struct Result {
  bool compiled = false;
  QStringList strings;           // Split, AllMatches, FirstCaptures
  QList<QStringList> arrays;     // AllCaptures
  QList<QVariantMap> dictionaries;  // Dictionary (at most one), Dictionaries
  RegexRange range = RegexRange::notFound();  // FirstRange
  QString replaced;              // ReplaceAll (null when no result)
  qsizetype count = -1;          // ReplaceAll: replacements, -1 after errors
  RegexRange resolvedRange;      // the operation's range with ToEnd resolved
};

Result perform(const Caller& caller, const Request& request);

// The capture count of a pattern, -1 when it does not compile.
qsizetype captureCount(const Caller& caller, const QString& regex, RGXRegexOptions options, ErrorPtr* error);

// Calls `match` per match (Op::FirstCaptures) or per piece (Op::Split), or,
// with `replace`, builds *replaced with each match replaced by its string.
bool enumerate(const Caller& caller, Op op, const QString& regex, RGXRegexOptions options, const QString& subject,
               RegexRange range, RGXRegexEnumerationOptions enumerationOptions, ErrorPtr* error,
               const RegexMatchBlock& match, const RegexReplaceBlock& replace, QString* replaced,
               qsizetype* count, RegexRange* resolvedRange = nullptr);

void clearCache();
quint64 compileCount();

}  // namespace regex_detail
}  // namespace tessaly
