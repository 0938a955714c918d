// Regular-expression operations on strings: tables of subjects, patterns
// and results, the errors and the exceptions.

#include "regex/RegexConstants.h"
#include "regex/StringRegexAdditions.h"

#include <gtest/gtest.h>

#include <unicode/utypes.h>

using namespace tessaly;

namespace {

// The line-end pattern the DVD author splits tool output with: CR LF, or one
// of LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
const QString kLineEnds = QString::fromUtf16(u"(?:\r\n|[\n\v\f\r\u0085\\p{Zl}\\p{Zp}])");

// Runs f and hands back the RegexException it threw, so a case can compare its name, reason and
// user information. When nothing is thrown, the failure is recorded and an exception with empty
// name and reason is returned, so the caller's comparisons also fail rather than reading from
// nothing. Only RegexException is caught; any other exception leaves this helper.
template <typename F>
RegexException thrown(F&& f) {
  try {
    f();
  } catch (const RegexException& e) {
    return e;
  }
  ADD_FAILURE() << "no exception";
  return RegexException("", "");
}

}  // namespace

// The length is the pattern traced character by character: "(?:" 3, CR LF 2, "|" 1, "[" 1, LF VT
// FF CR 4, NEL 1, each of the two "\p{..}" classes 6, "]" 1 and ")" 1, which is 26.
TEST(Regex, LineEndPatternIsTheDvdAuthorsOne) { EXPECT_EQ(kLineEnds.size(), 26); }

// The table holds what splitting gives at the ends of the range. An empty piece at the end is
// dropped, also when there are several, but one at the start or between separators is kept. A
// range with no match gives its whole text, and an empty range or subject gives no pieces.
TEST(Regex, Split) {
  struct Case {
    const char* name;
    QString subject;
    QString regex;
    RegexRange range;
    QStringList expected;
  };
  // Each range is {location, length}. For example {1, 3} on "abcdef" covers "bcd", and {3, 3} on
  // "xx a,b yy" covers "a,b".
  const std::vector<Case> cases = {
      {"trailing empty piece dropped", "a\nb\n", "\n", RegexRange::all(), {"a", "b"}},
      {"leading empty piece kept", "\na", "\n", RegexRange::all(), {"", "a"}},
      {"inner empty piece kept", "a\n\nb", "\n", RegexRange::all(), {"a", "", "b"}},
      {"several trailing dropped", "a\n\n\n", "\n", RegexRange::all(), {"a"}},
      {"no match gives the whole range", "abc", "x", RegexRange::all(), {"abc"}},
      {"no match in a sub-range", "abcdef", "x", {1, 3}, {"bcd"}},
      {"empty range gives nothing", "abc", "x", {1, 0}, {}},
      {"empty subject gives nothing", "", "\n", RegexRange::all(), {}},
      {"only separators", "\n\n", "\n", RegexRange::all(), {}},
      {"empty matches split between characters", "abc", "x*", RegexRange::all(), {"a", "b", "c"}},
      {"captures follow their piece", "a,b;c", "([,;])", RegexRange::all(), {"a", ",", "b", ";", "c"}},
      {"a capture that took no part is empty", "a,b", "(,)|(;)", RegexRange::all(), {"a", ",", "", "b"}},
      {"sub-range sees only its text", "xx a,b yy", ",", {3, 3}, {"a", "b"}},
      {"tool output CR LF and CR", "a\r\nb\rc", kLineEnds, RegexRange::all(), {"a", "b", "c"}},
      {"tool output single line", "x\n", kLineEnds, RegexRange::all(), {"x"}},
      {"tool output other line ends", QString::fromUtf16(u"a\vb\fc\u0085d\u2028e\u2029f"), kLineEnds,
       RegexRange::all(), {"a", "b", "c", "d", "e", "f"}},
      {"tool output blank line kept", "a\n\nb\n", kLineEnds, RegexRange::all(), {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorPtr error;
    // RGXMultiline is passed to every case. The error pointer must stay unset for all of them,
    // even those that give no pieces.
    EXPECT_EQ(componentsSeparatedByRegex(c.subject, c.regex, RGXMultiline, c.range, &error), c.expected);
    EXPECT_FALSE(error);
    // The callback form hands out the same pieces, one per call.
    if (captureCountForRegex(c.regex) == 0) {
      QStringList pieces;
      // The callback ignores the index, the ranges and the stop flag, and only gathers the strings
      // of each call in order.
      EXPECT_TRUE(enumerateStringsSeparatedByRegex(
          c.subject, c.regex,
          [&](qsizetype, const QStringList& strings, const QList<RegexRange>&, bool*) { pieces += strings; },
          RGXMultiline, c.range));
      EXPECT_EQ(pieces, c.expected);
    }
  }
}

TEST(Regex, MatchesRangesAndCaptures) {
  // A capture that took no part gives no result for a single match...
  EXPECT_TRUE(stringByMatching("ab", "a(x)?b", RGXNoOptions, RegexRange::all(), 1).isNull());
  // Null string and notFound both mean "no result" for a group that did not take part in a single
  // match.
  EXPECT_EQ(rangeOfRegex("ab", "a(x)?b", RGXNoOptions, RegexRange::all(), 1), RegexRange::notFound());
  // ...but "" inside arrays.
  EXPECT_EQ(captureComponentsMatchedByRegex("ab", "a(x)?(b)"), (QStringList{"ab", "", "b"}));
  // Capture 1 of each of the two matches took no part, so each gives "".
  EXPECT_EQ(componentsMatchedByRegex("ab ab", "a(x)?b", RGXNoOptions, RegexRange::all(), 1), (QStringList{"", ""}));
  // An empty capture that did take part is "", not null.
  const QString empty = stringByMatching("ab", "a(x*)b", RGXNoOptions, RegexRange::all(), 1);
  // isNull tells a group that matched zero characters apart from one that did not match at all.
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());

  EXPECT_TRUE(isMatchedByRegex("Hello", "hello", RGXCaseless));
  EXPECT_FALSE(isMatchedByRegex("Hello", "hello"));
  // The range {1, 4} covers "ello", so the "H" at 0 lies outside it.
  EXPECT_FALSE(isMatchedByRegex("Hello", "H", RGXNoOptions, {1, 4}));
  // Positions count UTF-16 units: the emoji takes two.
  EXPECT_EQ(rangeOfRegex(QString::fromUtf8("\U0001F600ab"), "b"), (RegexRange{3, 1}));
  // The range {3, 3} covers "bab". Its first "ab" starts at 4, and the result is given in
  // whole-string positions.
  EXPECT_EQ(rangeOfRegex("xxabab", "ab", RGXNoOptions, {3, 3}), (RegexRange{4, 2}));
  EXPECT_TRUE(stringByMatching("abc", "x").isNull());

  EXPECT_EQ(componentsMatchedByRegex("a1 b2 c3", "([a-z])(\\d)", RGXNoOptions, RegexRange::all(), 2),
            (QStringList{"1", "2", "3"}));
  // Each inner list holds the whole match first, then each capture in group order.
  EXPECT_EQ(arrayOfCaptureComponentsMatchedByRegex("a1 b2", "([a-z])(\\d)"),
            (QList<QStringList>{{"a1", "a", "1"}, {"b2", "b", "2"}}));
  EXPECT_TRUE(captureComponentsMatchedByRegex("abc", "x").isEmpty());
  // Only the first match, "w=3", fills the map. Each key takes the text of its capture number.
  EXPECT_EQ(dictionaryByMatchingRegex("w=3 h=4", "(\\w)=(\\d)", RegexKeysAndCaptures{{"name", 1}, {"value", 2}}),
            (QVariantMap{{"name", "w"}, {"value", "3"}}));
  // Each match gives one map. The keys and the captures are paired by position across the two
  // lists.
  EXPECT_EQ(arrayOfDictionariesByMatchingRegex("w=3 h=4", "(\\w)=(\\d)", QStringList{"v"}, QList<int>{2}),
            (QList<QVariantMap>{{{"v", "3"}}, {{"v", "4"}}}));
  EXPECT_TRUE(dictionaryByMatchingRegex("none", "(\\d)", RegexKeysAndCaptures{{"d", 1}}).isEmpty());
  // The non-capturing "(?:b)" is not counted.
  EXPECT_EQ(captureCountForRegex("(a)(?:b)(c)"), 2);
}

// In each case, count is the number of replacements made. expected is the text of the range alone
// after replacement, not the whole subject.
TEST(Regex, Replace) {
  struct Case {
    const char* name;
    QString subject, regex, replacement;
    RegexRange range;
    QString expected;
    qsizetype count;
  };
  const std::vector<Case> cases = {
      {"capture 0 twice", "aaa", "a", "$0$0", RegexRange::all(), "aaaaaa", 3},
      {"groups swapped", "John Smith", "(\\w+) (\\w+)", "$2, $1", RegexRange::all(), "Smith, John", 1},
      {"escaped dollar", "a", "a", "\\$1", RegexRange::all(), "$1", 1},
      {"no match", "abc", "x", "y", RegexRange::all(), "abc", 0},
      {"everything removed", "aaa", "a", "", RegexRange::all(), "", 3},
      {"only the range's text", "a-a-a", "a", "b", {2, 3}, "b-b", 2},
      {"empty matches", "ab", "x*", "-", RegexRange::all(), "-a-b-", 3},
      {"output longer than the first guess", "aaaaaaaaaa", "a", "0123456789012345678901234567890123456789",
       RegexRange::all(), QString("0123456789012345678901234567890123456789").repeated(10), 10},
  };
  // Both forms run on every case. The copying form returns the new text, and the in-place form
  // changes its argument and returns the count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stringByReplacingOccurrencesOfRegex(c.subject, c.regex, c.replacement, RGXNoOptions, c.range),
              c.expected);
    QString inPlace = c.subject;
    EXPECT_EQ(replaceOccurrencesOfRegex(inPlace, c.regex, c.replacement, RGXNoOptions, c.range), c.count);
    // In place, only the range is replaced; text around it stays.
    QString want = c.subject;
    if (c.count > 0) {
      // ToEnd means the rest of the subject from the range's location. For "a-a-a" at location 0
      // that is 5.
      const qsizetype length = c.range.length == RegexRange::ToEnd ? c.subject.size() - c.range.location : c.range.length;
      // The expected text goes over the range in a copy of the subject. So for {2, 3}, "a-a-a"
      // becomes "a-b-b".
      want.replace(c.range.location, length, c.expected);
    }
    EXPECT_EQ(inPlace, want);
  }
  // A pattern that does not compile changes nothing and counts -1.
  QString s = "abc";
  // The bad pattern "(" is checked after the good cases.
  EXPECT_EQ(replaceOccurrencesOfRegex(s, "(", "x"), -1);
  EXPECT_EQ(s, "abc");
  // The copying form gives a null string, not the subject, when the pattern fails to compile.
  EXPECT_TRUE(stringByReplacingOccurrencesOfRegex(s, "(", "x").isNull());
}

TEST(Regex, CompileErrors) {
  struct Case {
    QString regex;
    int code;
    int line, offset;
  };
  // Line and offset are the position the compiler reports. For "a(b" the offset 3 is the pattern's
  // length, where the open group is still unclosed.
  const std::vector<Case> cases = {
      {"a(b", U_REGEX_MISMATCHED_PAREN, 1, 3},
      {"a)", U_REGEX_MISMATCHED_PAREN, 1, 2},
      {"[a", U_REGEX_MISSING_CLOSE_BRACKET, 1, 2},
      {"*a", U_REGEX_RULE_SYNTAX, 1, 1},
      {"a{2,1}", U_REGEX_MAX_LT_MIN, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.regex.toStdString());
    ErrorPtr error;
    // captureCountForRegex answers -1 for a pattern that does not compile and fills the error.
    EXPECT_EQ(captureCountForRegex(c.regex, RGXNoOptions, &error), -1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), RGXICURegexErrorDomain);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->userInfo().value(RGXICURegexLineErrorKey).toInt(), c.line);
    EXPECT_EQ(error->userInfo().value(RGXICURegexOffsetErrorKey).toInt(), c.offset);
    EXPECT_EQ(error->userInfo().value(RGXICURegexRegexErrorKey), c.regex);
    EXPECT_EQ(error->localizedDescription(), "There was an error compiling the regular expression.");
    // The failure reason marks the error's place in the pattern with "<<HERE>>".
    EXPECT_TRUE(error->localizedFailureReason().contains("<<HERE>>")) << error->localizedFailureReason().toStdString();
    EXPECT_FALSE(isRegexValid(c.regex));
    // No error argument: an empty result and no exception.
    EXPECT_TRUE(componentsSeparatedByRegex("abc", c.regex).isEmpty());
    EXPECT_TRUE(rangeOfRegex("abc", c.regex).isNotFound());
    // An error argument is cleared by the next call that succeeds.
    EXPECT_TRUE(isMatchedByRegex("a", "a", RGXNoOptions, RegexRange::all(), &error));
    EXPECT_FALSE(error);
  }
  ErrorPtr error;
  componentsSeparatedByRegex("abc", "a(b", RGXNoOptions, RegexRange::all(), &error);
  ASSERT_TRUE(error);
  // The full reason names the ICU code, the line and column, and the pattern cut at the marker.
  EXPECT_EQ(error->localizedFailureReason(), "The error U_REGEX_MISMATCHED_PAREN occurred at line 1, column 3: a(b<<HERE>>");
}

TEST(Regex, BadArgumentsThrow) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* exception;
    const char* reason;
  };
  // Every case runs on this three-character subject, so any range reaching past index 3 is out of
  // bounds.
  const QString subject = "abc";
  // Argument faults throw NSInvalidArgumentException and bounds faults throw NSRangeException. The
  // ICU failure in the last case throws RGXICURegexException. Each reason names the operation, and
  // class operations are shown with "+".
  const std::vector<Case> cases = {
      {"null pattern", [&] { componentsSeparatedByRegex(subject, QString()); }, "NSInvalidArgumentException",
       "*** -[QString componentsSeparatedByRegex]: The regular expression argument is NULL."},
      {"null pattern, class operation", [&] { captureCountForRegex(QString()); }, "NSInvalidArgumentException",
       "*** +[QString captureCountForRegex]: The regular expression argument is NULL."},
      {"null replacement", [&] { stringByReplacingOccurrencesOfRegex(subject, "a", QString()); },
       "NSInvalidArgumentException",
       "*** -[QString stringByReplacingOccurrencesOfRegex]: The replacement string argument is NULL."},
      {"range one past the end", [&] { rangeOfRegex(subject, "a", RGXNoOptions, {0, 4}); }, "NSRangeException",
       "*** -[QString rangeOfRegex]: Range or index out of bounds."},
      {"range starting past the end", [&] { isMatchedByRegex(subject, "a", RGXNoOptions, {4, 0}); },
       "NSRangeException", "*** -[QString isMatchedByRegex]: Range or index out of bounds."},
      {"negative range", [&] { componentsMatchedByRegex(subject, "a", RGXNoOptions, {-1, 2}); }, "NSRangeException",
       "*** -[QString componentsMatchedByRegex]: Range or index out of bounds."},
      {"capture 2 of one group", [&] { stringByMatching(subject, "(a)", RGXNoOptions, RegexRange::all(), 2); },
       "NSInvalidArgumentException", "*** -[QString stringByMatching]: The capture argument is not valid."},
      {"negative capture", [&] { componentsMatchedByRegex(subject, "(a)", RGXNoOptions, RegexRange::all(), -1); },
       "NSInvalidArgumentException", "*** -[QString componentsMatchedByRegex]: The capture argument is not valid."},
      {"null key", [&] { dictionaryByMatchingRegex(subject, "(a)", RegexKeysAndCaptures{{"k", 1}, {QString(), 0}}); },
       "NSInvalidArgumentException",
       "*** -[QString dictionaryByMatchingRegex]: The capture key (key 2 of 2) is NULL."},
      {"bad capture for key", [&] { dictionaryByMatchingRegex(subject, "(a)", RegexKeysAndCaptures{{"k", 3}}); },
       "NSInvalidArgumentException",
       "*** -[QString dictionaryByMatchingRegex]: The capture argument 3 (capture 1 of 1) for key 'k' is not valid."},
      {"missing captures", [&] { arrayOfDictionariesByMatchingRegex(subject, "(a)", QStringList{"k"}, QList<int>{}); },
       "NSInvalidArgumentException", "*** -[QString arrayOfDictionariesByMatchingRegex]: The captures argument is NULL."},
      {"enumeration options together",
       [&] {
         // These two option bits are refused when given together.
         enumerateStringsMatchedByRegex(subject, "a", [](qsizetype, const QStringList&, const QList<RegexRange>&, bool*) {},
                                        RGXNoOptions, RegexRange::all(), nullptr, 0x200 | 0x800);
       },
       "NSInvalidArgumentException",
       "*** -[QString enumerateStringsMatchedByRegex]: The RGXRegexEnumerationOptions argument is not valid."},
      {"unknown enumeration option",
       [&] {
         // An option value the enumeration does not know is refused the same way.
         enumerateStringsMatchedByRegex(subject, "a", [](qsizetype, const QStringList&, const QList<RegexRange>&, bool*) {},
                                        RGXNoOptions, RegexRange::all(), nullptr, 0x1);
       },
       "NSInvalidArgumentException",
       "*** -[QString enumerateStringsMatchedByRegex]: The RGXRegexEnumerationOptions argument is not valid."},
      {"ICU failure while replacing", [&] { stringByReplacingOccurrencesOfRegex(subject, "(a)", "$5"); },
       "RGXICURegexException",
       "*** -[QString stringByReplacingOccurrencesOfRegex]: ICU regular expression error #8, U_INDEX_OUTOFBOUNDS_ERROR."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // thrown turns a call that does not throw into a failure here, so every case must throw.
    const RegexException e = thrown(c.call);
    EXPECT_EQ(e.name(), c.exception);
    EXPECT_EQ(e.reason(), c.reason);
  }
  // The ICU exception names the failure in its user information.
  const RegexException e = thrown([&] { stringByReplacingOccurrencesOfRegex(subject, "(a)", "$5"); });
  // The ICU error code and the pattern travel in the exception's user information.
  EXPECT_EQ(e.userInfo().value(RGXICURegexErrorCodeErrorKey).toInt(), U_INDEX_OUTOFBOUNDS_ERROR);
  EXPECT_EQ(e.userInfo().value(RGXICURegexRegexErrorKey), "(a)");
  // A null subject is the empty string, not an error.
  EXPECT_TRUE(componentsSeparatedByRegex(QString(), "a").isEmpty());
}

// The callback receives the whole match and its captures with their ranges, and may set *stop to
// end the walk.
TEST(Regex, Enumerations) {
  QStringList seen;
  QList<RegexRange> ranges;
  EXPECT_TRUE(enumerateStringsMatchedByRegex("a1 b2 c3", "([a-z])(\\d)",
                                             [&](qsizetype count, const QStringList& s, const QList<RegexRange>& r, bool* stop) {
                                               // count stays 2 for this two-group pattern on every
                                               // call.
                                               EXPECT_EQ(count, 2);
                                               seen += s;
                                               ranges += r;
                                               *stop = s[1] == "b";
                                             }));
  // *stop is set after the "b2" match, so "c3" is never handed out.
  EXPECT_EQ(seen, (QStringList{"a1", "a", "1", "b2", "b", "2"}));
  // The ranges come three per match (whole, capture 1, capture 2), so index 3 is the second
  // match's whole range, "b2" at 3.
  EXPECT_EQ(ranges.value(3), (RegexRange{3, 2}));

  // Ranges only: the strings are left empty.
  seen.clear();
  enumerateStringsMatchedByRegex("ab", "b", [&](qsizetype, const QStringList& s, const QList<RegexRange>& r, bool*) {
    seen += s;
    ranges = r;
  }, RGXNoOptions, RegexRange::all(), nullptr, RGXRegexEnumerationCapturedStringsNotRequired);
  // With the strings not required, the one whole-match string is handed out empty. Its range, {1,
  // 1}, is still filled.
  EXPECT_EQ(seen, QStringList{""});
  EXPECT_EQ(ranges.value(0), (RegexRange{1, 1}));

  // Replacing by callback; the callback may use the regular expressions itself.
  const RegexReplaceBlock upper = [](qsizetype, const QStringList& s, const QList<RegexRange>&, bool*) {
    // The callback nests a regex call. "ab" becomes "**" plus "AB".
    return stringByReplacingOccurrencesOfRegex(s[0], "[a-z]", "*") + s[0].toUpper();
  };
  EXPECT_EQ(stringByReplacingOccurrencesOfRegex("ab-cd", "[a-z]+", upper), "**AB-**CD");
  // Only "cd-ef" is inside the range {3, 5}, and the result holds only that text.
  EXPECT_EQ(stringByReplacingOccurrencesOfRegex("ab-cd-ef", "[a-z]+", upper, RGXNoOptions, {3, 5}), "**CD-**EF");
  QString s = "x ab y cd";
  EXPECT_EQ(replaceOccurrencesOfRegex(s, "[a-c]+", [](qsizetype, const QStringList& m, const QList<RegexRange>&,
                                                       bool* stop) {
              *stop = true;  // the first replacement only
              return m[0].toUpper();
            }), 1);
  // "ab" is replaced, but "c" in "cd" would also match; setting stop leaves it unchanged.
  EXPECT_EQ(s, "x AB y cd");
  QString unchanged = "abc";
  // With no match the callback is never called, and the count is 0.
  EXPECT_EQ(replaceOccurrencesOfRegex(unchanged, "x", upper), 0);
  EXPECT_EQ(unchanged, "abc");

  ErrorPtr error;
  // The compile failure makes the enumeration return false before any callback, and the error
  // carries the ICU code.
  EXPECT_FALSE(enumerateStringsMatchedByRegex("abc", "(", [](qsizetype, const QStringList&, const QList<RegexRange>&,
                                                              bool*) { ADD_FAILURE(); },
                                              RGXNoOptions, RegexRange::all(), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), U_REGEX_MISMATCHED_PAREN);
}

TEST(Regex, CacheKeepsTheMostRecentPatterns) {
  clearStringCache();
  // compileCount counts real compilations, so each difference below is the number of cache misses.
  const quint64 start = regex_detail::compileCount();
  EXPECT_TRUE(isMatchedByRegex("a", "a"));
  EXPECT_TRUE(isMatchedByRegex("b", "a|b"));
  EXPECT_TRUE(isMatchedByRegex("a", "a"));
  // Only "a" and "a|b" are compiled. The second "a" is served from the cache.
  EXPECT_EQ(regex_detail::compileCount() - start, 2u);
  // The same text with other options is another entry.
  EXPECT_TRUE(isMatchedByRegex("A", "a", RGXCaseless));
  EXPECT_EQ(regex_detail::compileCount() - start, 3u);
  // 52 other patterns push "a|b" out (least recently used); "a" stays in use.
  for (int i = 0; i < 52; ++i) {
    isMatchedByRegex("x", QString("p%1").arg(i));
    // Using "a" every tenth round keeps it among the recently used, so it survives while "a|b"
    // does not.
    if (i % 10 == 0) isMatchedByRegex("a", "a");
  }
  const quint64 before = regex_detail::compileCount();
  isMatchedByRegex("a", "a");
  // An unchanged count shows that "a" is still cached.
  EXPECT_EQ(regex_detail::compileCount(), before);
  isMatchedByRegex("b", "a|b");
  // "a|b" has to be compiled again after being pushed out.
  EXPECT_EQ(regex_detail::compileCount(), before + 1);
  clearStringCache();
  isMatchedByRegex("a", "a");
  // clearStringCache empties the cache, so even "a" is compiled again.
  EXPECT_EQ(regex_detail::compileCount(), before + 2);
}
