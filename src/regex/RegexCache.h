#pragma once
// The process-wide cache of compiled expressions, keyed by pattern text and
// options, holding the 52 most recently used. Internal to src/regex/.
//
// Every use happens with lock() held, for the whole of one operation: an ICU
// expression is not safe to share between threads, and the subject text is
// set on it for the operation's duration only (never kept between calls, so
// nothing can point at a caller's string after it returns).

#include "regex/RegexTypes.h"

#include <QString>

#include <list>
#include <mutex>
#include <optional>

struct URegularExpression;

namespace tessaly::regex_detail {

class RegexCache {
 public:
  static constexpr size_t kCapacity = 52;

  struct Entry {
    QString pattern;
    RGXRegexOptions options = 0;
    URegularExpression* regex = nullptr;  // owned
    qint32 captureCount = -1;
  };

  static RegexCache& shared();
  std::mutex& mutex() { return mutex_; }

  // Lock held. The cached expression, compiled on a miss; nullptr when it
  // does not compile (*error filled when given) or is too long (*pending set).
  Entry* lookup(const QString& pattern, RGXRegexOptions options, ErrorPtr* error,
                std::optional<RegexException>* pending);
  // Lock held. Closes every expression.
  void clear();
  // Expressions compiled since start-up (tests watch eviction with it).
  quint64 compileCount() const { return compiles_; }

  ~RegexCache();

 private:
  std::mutex mutex_;
  std::list<Entry> entries_;  // most recently used first
  quint64 compiles_ = 0;
};

// A compile error for `pattern` as an RGXICURegexErrorDomain error.
ErrorPtr compileError(const QString& pattern, RGXRegexOptions options, int status, int line, int offset,
                        const QString& preContext, const QString& postContext);

}  // namespace tessaly::regex_detail
