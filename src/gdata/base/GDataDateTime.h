#pragma once
// An RFC 3339 date-time ("2011-05-04T10:20:30-08:00", or a date alone
// "2011-05-04") kept as its components, so a value read from a server is
// written back as it came: a date without time stays a date, an unknown
// offset ("-00:00") stays unknown.
//
// A plain value; safe to copy and to use from any thread.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace tessaly {

class GDataDateTime {
 public:
  using Ptr = std::shared_ptr<GDataDateTime>;

  GDataDateTime() = default;
  // Null for a null or empty string.
  static Ptr dateTimeWithRFC3339String(const QString& string);
  static Ptr dateTimeWithDate(const QDateTime& date, const QTimeZone& zone = QTimeZone());

  void setFromRFC3339String(const QString& string);
  void setFromDate(const QDateTime& date, const QTimeZone& zone = QTimeZone());

  QString RFC3339String() const;
  QString stringValue() const { return RFC3339String(); }

  // The moment: with a time, the components in timeZone() (the local zone when
  // there is none); without, 12:00:00 of the day in universal time.
  QDateTime date() const;
  // The stored zone, else UTC for universal time, else a zone of the offset
  // when known; invalid when none applies.
  QTimeZone timeZone() const;
  void setTimeZone(const QTimeZone& zone);
  void setTimeZone(const QTimeZone& zone, int offsetSeconds);

  bool hasTime() const { return hour_.has_value() && minute_.has_value(); }
  void setHasTime(bool hasTime);
  bool isUniversalTime() const { return isUniversalTime_; }
  std::optional<int> offsetSeconds() const { return offsetSeconds_; }

  std::optional<int> year() const { return year_; }
  std::optional<int> month() const { return month_; }
  std::optional<int> day() const { return day_; }
  std::optional<int> hour() const { return hour_; }
  std::optional<int> minute() const { return minute_; }
  std::optional<int> second() const { return second_; }

  bool isEqual(const GDataDateTime& other) const;
  bool operator==(const GDataDateTime& other) const { return isEqual(other); }
  Ptr copy() const { return std::make_shared<GDataDateTime>(*this); }
  QString description() const;

 private:
  std::optional<int> year_, month_, day_, hour_, minute_, second_;
  std::optional<int> offsetSeconds_;
  bool isUniversalTime_ = false;
  QTimeZone timeZone_;  // invalid when none is stored
};

}  // namespace tessaly
