// Many threads using the shared cache of compiled patterns at once, with
// more patterns than it holds so that entries are evicted under them.

#include "regex/StringRegexAdditions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessaly;

TEST(RegexThreads, ManyThreadsShareTheCache) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        const int n = (t * kRounds + i) % 70;  // 70 patterns: more than the cache holds
        const QString sep = QString("[%1]").arg(QChar('a' + n % 20));
        const QString subject = QString("x%1y%1z").arg(QChar('a' + n % 20)) + QString::number(n);
        const QString pattern = sep + QString("{1,%1}").arg(1 + n / 20);
        if (componentsSeparatedByRegex(subject, pattern) != QStringList{"x", "y", "z" + QString::number(n)}) ++failures;
        if (stringByReplacingOccurrencesOfRegex(subject, pattern, "-") != "x-y-z" + QString::number(n)) ++failures;
        int calls = 0;
        enumerateStringsMatchedByRegex(subject, pattern,
                                       [&](qsizetype, const QStringList& s, const QList<RegexRange>&, bool*) {
                                         // Nested use from inside a callback.
                                         if (!isMatchedByRegex(s[0], pattern)) ++failures;
                                         ++calls;
                                       });
        if (calls != 2) ++failures;
        if (i % 97 == 0) clearStringCache();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}
