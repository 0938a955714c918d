// Shared GData helpers: character filters, URL encoders, key=value answers,
// numbers with infinities, version comparison and MIME types of files.

#include "gdata/base/GDataUtilities.h"

#include "TestSupport.h"

#include "PrintQt.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

using namespace tessaly;
namespace U = tessaly::GDataUtilities;

// Each case applies one function to a string, and every function must turn a null QString into a
// null result.
TEST(GDataUtilities, FiltersAndEncoders) {
  struct Case {
    const char* name;
    QString (*fn)(const QString&);
    QString in;
    QString out;
  };
  // Form feed, vertical tab, 0x01, 0x7F and 0x9F are removed while tab, newline, return and 0x85
  // stay; for user agents spaces become underscores and separators are dropped; slug encoding
  // escapes '%' but leaves spaces and '~'.
  const Case cases[] = {
      {"form feed removed, tab kept", U::stringWithControlsFilteredForString,
       QString("a\fb\tc\vd\x01" "e\nf\rg") + QChar(0x85) + QChar(0x7F) + QChar(0x9F),
       QString("ab\tcde\nf\rg") + QChar(0x85)},
      {"user agent", U::userAgentStringForString, "My App 2.0 (beta)", "My_App_2.0_beta"},
      {"user agent separators", U::userAgentStringForString, "a<b>@c,d;e:f\\g\"h/i[j]k?l=m{n}o\tp",
       "abcdefghijklmnop"},
      {"URI segment", U::stringByURLEncodingForURI, "a b", "a%20b"},
      {"URI reserved", U::stringByURLEncodingForURI, "!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
      {"form value", U::stringByURLEncodingStringParameter, "a b&c", "a+b%26c"},
      {"URL keeps reserved", U::stringByURLEncodingString, "http://h/p?q=a b&r=é", "http://h/p?q=a%20b&r=%C3%A9"},
      {"slug", U::stringByPercentEncodingUTF8ForString, QString::fromUtf8("été.mov"), "%C3%A9t%C3%A9.mov"},
      {"slug percent", U::stringByPercentEncodingUTF8ForString, "100% ok~", "100%25 ok~"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.name;
  for (const Case& c : cases) EXPECT_TRUE(c.fn(QString()).isNull()) << c.name;
}

TEST(GDataUtilities, ResponseLinesNumbersAndVersions) {
  // Later keys override earlier ones (x ends as 9), lines with an empty key or value and lines
  // without '=' are dropped, and leading spaces of a key and of a value are trimmed while the
  // space before '=' stays in the key "w ".
  const auto map = U::dictionaryWithResponseString("x=1\ny=\n=3\nz=2\nnoequals\n  w = spaced\nx=9");
  EXPECT_EQ(map, (QMap<QString, QString>{{"x", "9"}, {"z", "2"}, {"w ", "spaced"}}));
  EXPECT_TRUE(U::dictionaryWithResponseString(QString()).isEmpty());

  // Infinity words in either case map to positive or negative infinity, unparsable text gives 0, a
  // numeric prefix is read ("1.5e2xyz" gives 150), and only the empty string gives no value.
  EXPECT_EQ(*U::doubleNumberOrInfForString("inf"), INFINITY);
  EXPECT_EQ(*U::doubleNumberOrInfForString("-INF"), -INFINITY);
  EXPECT_EQ(*U::doubleNumberOrInfForString("0.0"), 0.0);
  EXPECT_EQ(*U::doubleNumberOrInfForString("abc"), 0.0);
  EXPECT_EQ(*U::doubleNumberOrInfForString("1.5e2xyz"), 150.0);
  EXPECT_FALSE(U::doubleNumberOrInfForString("").has_value());

  // Components compare as numbers (2 is less than 10, 10 is more than 9), missing components count
  // as zero, and a null version equals "0".
  EXPECT_EQ(U::compareVersion("2.0", "10"), -1);
  EXPECT_EQ(U::compareVersion("2", "2.0.0.0"), 0);
  EXPECT_EQ(U::compareVersion("1.10", "1.9"), 1);
  EXPECT_EQ(U::compareVersion(QString(), "0"), 0);

  int major = 0, minor = 0, release = -1;
  // Each call fills only its non-null outputs, so the two calls together supply all three parts.
  GDataFrameworkVersion(&major, nullptr, &release);
  GDataFrameworkVersion(nullptr, &minor, nullptr);
  EXPECT_EQ(major * 100 + minor * 10 + release, 220);
  EXPECT_EQ(GDataFrameworkVersionString(), "1.12");

  // memsrch finds the needle anywhere in the haystack and fails when only a prefix of the needle
  // is present.
  EXPECT_TRUE(memsrch("END", 3, "xxEND", 5));
  EXPECT_FALSE(memsrch("END", 3, "xxEN", 4));
}

// The files hold text rather than movies, so the type is expected to come from the file name's
// extension.
TEST(GDataUtilities, MIMETypeOfMovieFiles) {
  const QString dir = test::freshDir("mime");
  for (const char* name : {"a.mp4", "b.mov"}) {
    QFile f(dir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not really a movie");
  }
  EXPECT_EQ(U::MIMETypeForFileAtPath(dir + "/a.mp4", "x/y"), "video/mp4");
  EXPECT_EQ(U::MIMETypeForFileAtPath(dir + "/b.mov", "x/y"), "video/quicktime");
  EXPECT_EQ(U::MIMETypeForFileAtPath(dir + "/missing.mp4", "video/mp4"), "video/mp4");
}
