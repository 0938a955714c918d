// RFC 3339 date-times: reading with zones and fractions, writing back, and
// conversion to and from Qt dates.

#include "gdata/base/GDataDateTime.h"

#include "PrintQt.h"

#include <gtest/gtest.h>

using namespace tessaly;

TEST(GDataDateTime, ReadsAndWritesRFC3339) {
  struct Case {
    const char* in;
    const char* out;
    bool hasTime;
    std::optional<int> offset;
    bool utc;
  };
  const Case cases[] = {
      {"2011-05-04", "2011-05-04", false, std::nullopt, false},
      {"2011-05-04T10:20:30.75Z", "2011-05-04T10:20:30Z", true, 0, true},
      {"2011-05-04t10:20:30z", "2011-05-04T10:20:30Z", true, 0, true},
      {"2011-05-04T10:20:30-08:00", "2011-05-04T10:20:30-08:00", true, -28800, false},
      {"2011-05-04T10:20:30-00:00", "2011-05-04T10:20:30-00:00", true, std::nullopt, false},
      {"2011-05-04T10:20:30+05:30", "2011-05-04T10:20:30+05:30", true, 19800, false},
      {"2011-05-04T10:20:30", "2011-05-04T10:20:30-00:00", true, std::nullopt, false},
      {"2011-05-04 10:20:30+00:00", "2011-05-04T10:20:30+00:00", true, 0, false},
  };
  for (const Case& c : cases) {
    auto dt = GDataDateTime::dateTimeWithRFC3339String(c.in);
    ASSERT_TRUE(dt) << c.in;
    EXPECT_EQ(dt->RFC3339String(), c.out) << c.in;
    EXPECT_EQ(dt->hasTime(), c.hasTime) << c.in;
    EXPECT_EQ(dt->offsetSeconds(), c.offset) << c.in;
    EXPECT_EQ(dt->isUniversalTime(), c.utc) << c.in;
    EXPECT_TRUE(GDataDateTime::dateTimeWithRFC3339String(c.out)->isEqual(*dt)) << c.in;
  }
  EXPECT_FALSE(GDataDateTime::dateTimeWithRFC3339String(""));
  EXPECT_FALSE(GDataDateTime::dateTimeWithRFC3339String(QString()));
}

// Values past what a date can hold: an offset outside "hh:mm" (hours 00-23,
// minutes 00-59) leaves the zone unknown and keeps the rest; seconds past the
// int range are held at its end, as the integer fields are. Each writes back
// text that reads as the same value.
TEST(GDataDateTime, OutOfRangeValuesReadSafely) {
  struct Case {
    const char* in;
    const char* out;
    std::optional<int> offset;
  };
  const std::string huge(48, '0');  // 1e48 is "1" and these
  const std::string hugeSeconds = "2011-05-04T10:20:1" + huge + "Z";
  const Case cases[] = {
      {"2011-05-04T10:20:30+99999999:00", "2011-05-04T10:20:30-00:00", std::nullopt},
      {"2011-05-04T10:20:30-99999999999999:00", "2011-05-04T10:20:30-00:00", std::nullopt},
      {"2011-05-04T10:20:30+24:00", "2011-05-04T10:20:30-00:00", std::nullopt},
      {"2011-05-04T10:20:30+05:60", "2011-05-04T10:20:30-00:00", std::nullopt},
      {"2011-05-04T10:20:30+05:-30", "2011-05-04T10:20:30-00:00", std::nullopt},
      {"2011-05-04T10:20:30+23:59", "2011-05-04T10:20:30+23:59", 86340},
      {"2011-05-04T10:20:30-23:59", "2011-05-04T10:20:30-23:59", -86340},
      {hugeSeconds.c_str(), "2011-05-04T10:20:2147483647Z", 0},
      {"2011-05-04T10:20:2147483648.5Z", "2011-05-04T10:20:2147483647Z", 0},
      {"99999999999-05-04", "2147483647-05-04", std::nullopt},
  };
  for (const Case& c : cases) {
    auto dt = GDataDateTime::dateTimeWithRFC3339String(QString::fromLatin1(c.in));
    ASSERT_TRUE(dt) << c.in;
    EXPECT_EQ(dt->RFC3339String(), c.out) << c.in;
    EXPECT_EQ(dt->offsetSeconds(), c.offset) << c.in;
    EXPECT_TRUE(GDataDateTime::dateTimeWithRFC3339String(c.out)->isEqual(*dt)) << c.in;
    dt->date();  // no moment to make of it, but asking is safe
  }
}

TEST(GDataDateTime, ConvertsToAndFromQtDates) {
  auto dt = GDataDateTime::dateTimeWithRFC3339String("2011-05-04T10:20:30-08:00");
  EXPECT_EQ(dt->date().toUTC(), QDateTime(QDate(2011, 5, 4), QTime(18, 20, 30), QTimeZone::utc()));
  EXPECT_EQ(dt->timeZone().offsetFromUtc(dt->date()), -28800);

  auto dateOnly = GDataDateTime::dateTimeWithRFC3339String("2011-05-04");
  EXPECT_EQ(dateOnly->date(), QDateTime(QDate(2011, 5, 4), QTime(12, 0), QTimeZone::utc()));

  const QDateTime moment(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
  auto utc = GDataDateTime::dateTimeWithDate(moment, QTimeZone::utc());
  EXPECT_EQ(utc->RFC3339String(), "2020-01-02T03:04:05Z");
  auto east = GDataDateTime::dateTimeWithDate(moment, QTimeZone(3600));
  EXPECT_EQ(east->RFC3339String(), "2020-01-02T04:04:05+01:00");
  EXPECT_FALSE(east->isEqual(*utc));
  EXPECT_EQ(east->date(), moment);

  // Switching the time off and on again.
  east->setHasTime(false);
  EXPECT_EQ(east->RFC3339String(), "2020-01-02");
  east->setHasTime(true);
  EXPECT_EQ(east->RFC3339String(), "2020-01-02T00:00:00-00:00");
}
