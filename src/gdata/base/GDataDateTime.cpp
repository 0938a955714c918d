/*
 * Reads and writes RFC 3339 date-times as separate optional components, so parts missing from the
 * text stay missing. A local Scanner walks the Latin-1 text piece by piece. setFromRFC3339String
 * chains its calls so each component is read only after the one before it was found, and
 * RFC3339String formats the same fields back out. setFromDate and setTimeZone fill the fields from
 * Qt types instead. date() and timeZone() turn the fields back into Qt values, with a stored
 * QTimeZone taking precedence over the universal flag and the numeric offset.
 */
#include "gdata/base/GDataDateTime.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace tessaly {

namespace {

// A small scanner over Latin-1 text, in the manner of the RFC 3339 reading:
// each piece is optional and scanning stops at the first one missing.
struct Scanner {
  QByteArray text;
  qsizetype pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  // Accepts an optional sign, then digits. from_chars does not take a leading '+', so the '+' is
  // skipped, while a '-' is passed through. A digit run too long for long long fails, and values
  // outside int are clamped; pos moves only on success.
  bool scanInt(int* out) {
    qsizetype p = pos;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    qsizetype digits = p;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
    if (p == digits) return false;
    long long v = 0;
    auto res = std::from_chars(text.constData() + (text[pos] == '+' ? pos + 1 : pos), text.constData() + p, v);
    if (res.ec != std::errc()) return false;
    *out = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
    pos = p;
    return true;
  }
  // Takes digits and dots but no sign, and pos follows where from_chars stopped, so "30.5.1"
  // consumes "30.5" and leaves ".1".
  bool scanDouble(double* out) {
    qsizetype p = pos;
    while (p < text.size() && (std::isdigit(static_cast<unsigned char>(text[p])) || text[p] == '.')) ++p;
    if (p == pos) return false;
    double v = 0;
    auto res = std::from_chars(text.constData() + pos, text.constData() + p, v);
    if (res.ec != std::errc()) return false;
    pos = res.ptr - text.constData();
    *out = v;
    return true;
  }
  // One or more of the characters in `set`; the text scanned.
  QByteArray scanCharacters(const char* set) {
    qsizetype start = pos;
    while (pos < text.size() && std::strchr(set, text[pos]) && text[pos] != '\0') ++pos;
    return text.mid(start, pos - start);
  }
};

}  // namespace

GDataDateTime::Ptr GDataDateTime::dateTimeWithRFC3339String(const QString& string) {
  if (string.isEmpty()) return nullptr;
  auto dt = std::make_shared<GDataDateTime>();
  dt->setFromRFC3339String(string);
  return dt;
}

GDataDateTime::Ptr GDataDateTime::dateTimeWithDate(const QDateTime& date, const QTimeZone& zone) {
  if (!date.isValid()) return nullptr;
  auto dt = std::make_shared<GDataDateTime>();
  dt->setFromDate(date, zone);
  return dt;
}

void GDataDateTime::setFromRFC3339String(const QString& string) {
  *this = GDataDateTime();
  Scanner s{string.trimmed().toLatin1()};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, tzHour = 0, tzMinute = 0;
  double seconds = 0;
  QByteArray sign;
  bool haveYear = s.scanInt(&year);
  bool haveMonth = haveYear && !s.scanCharacters("-").isEmpty() && s.scanInt(&month);
  bool haveDay = haveMonth && !s.scanCharacters("-").isEmpty() && s.scanInt(&day);
  // "2011-05-04T10" sets hour_ but not minute_, so hasTime() stays false and RFC3339String writes
  // the date alone.
  bool haveHour = haveDay && !s.scanCharacters("Tt ").isEmpty() && s.scanInt(&hour);
  bool haveMinute = haveHour && !s.scanCharacters(":").isEmpty() && s.scanInt(&minute);
  bool haveSeconds = haveMinute && !s.scanCharacters(":").isEmpty() && s.scanDouble(&seconds);
  // A zone is only read after seconds, so "2011-05-04T10:20Z" keeps hour and minute with an
  // unknown offset.
  bool haveSign = haveSeconds && !(sign = s.scanCharacters("+-zZ")).isEmpty();
  bool haveTzHour = haveSign && s.scanInt(&tzHour);
  bool haveTzMinute = haveTzHour && !s.scanCharacters(":").isEmpty() && s.scanInt(&tzMinute);
  if (haveYear) year_ = year;
  if (haveMonth) month_ = month;
  if (haveDay) day_ = day;
  if (haveHour) hour_ = hour;
  if (haveMinute) minute_ = minute;
  // Seconds past the int range are held at its end, as the integer fields are.
  if (haveSeconds) second_ = seconds < double(INT_MAX) ? int(std::trunc(seconds)) : INT_MAX;
  if (haveSign) {
    if (sign == "Z" || sign == "z") {
      isUniversalTime_ = true;
      offsetSeconds_ = 0;
    } else if (sign == "-" && haveTzMinute && tzHour == 0 && tzMinute == 0) {
      offsetSeconds_.reset();  // "-00:00": the offset is unknown
    } else if (haveTzMinute && tzHour >= 0 && tzHour <= 23 && tzMinute >= 0 && tzMinute <= 59) {
      // An offset past "hh:mm" of RFC 3339 (hours 00-23) is no offset: the
      // zone stays unknown, as when the offset is cut short.
      int offset = tzHour * 3600 + tzMinute * 60;
      offsetSeconds_ = sign == "-" ? -offset : offset;
    }
  }
  timeZone_ = QTimeZone();
}

QString GDataDateTime::RFC3339String() const {
  QString timePart;
  if (hasTime()) {
    QString zone;
    if (isUniversalTime_) {
      zone = QStringLiteral("Z");
    } else if (!offsetSeconds_) {
      zone = QStringLiteral("-00:00");
    } else {
      // Hours are taken mod 24, so -28800 prints "-08:00" and 19800 prints "+05:30".
      int off = *offsetSeconds_;
      int a = std::abs(off);
      zone = QStringLiteral("%1%2:%3")
                 .arg(off < 0 ? "-" : "+")
                 .arg((a / 3600) % 24, 2, 10, QLatin1Char('0'))
                 .arg((a / 60) % 60, 2, 10, QLatin1Char('0'));
    }
    // Missing seconds print as 00, so a parsed "2011-05-04T10:20" comes back as
    // "2011-05-04T10:20:00-00:00".
    timePart = QStringLiteral("T%1:%2:%3%4")
                   .arg(hour_.value_or(0), 2, 10, QLatin1Char('0'))
                   .arg(minute_.value_or(0), 2, 10, QLatin1Char('0'))
                   .arg(second_.value_or(0), 2, 10, QLatin1Char('0'))
                   .arg(zone);
  }
  // Missing date fields print as zeros, for example "0000-00-00" when nothing was parsed.
  return QStringLiteral("%1-%2-%3%4")
      .arg(year_.value_or(0), 4, 10, QLatin1Char('0'))
      .arg(month_.value_or(0), 2, 10, QLatin1Char('0'))
      .arg(day_.value_or(0), 2, 10, QLatin1Char('0'))
      .arg(timePart);
}

void GDataDateTime::setFromDate(const QDateTime& date, const QTimeZone& zone) {
  *this = GDataDateTime();
  // The components are the wall-clock time in zone when it is valid, otherwise in date's own time
  // spec with the offset left unknown; milliseconds are dropped.
  QDateTime d = zone.isValid() ? date.toTimeZone(zone) : date;
  year_ = d.date().year();
  month_ = d.date().month();
  day_ = d.date().day();
  hour_ = d.time().hour();
  minute_ = d.time().minute();
  second_ = d.time().second();
  if (zone.isValid()) {
    // The offset is the one in force at that moment, so daylight saving is reflected.
    offsetSeconds_ = zone.offsetFromUtc(date);
    // Only the UTC zone itself marks universal time; another zone at offset zero writes "+00:00".
    isUniversalTime_ = *offsetSeconds_ == 0 && zone == QTimeZone::utc();
  }
  timeZone_ = zone;
}

QTimeZone GDataDateTime::timeZone() const {
  if (timeZone_.isValid()) return timeZone_;
  if (isUniversalTime_) return QTimeZone::utc();
  if (offsetSeconds_) return QTimeZone(*offsetSeconds_);
  return QTimeZone();
}

QDateTime GDataDateTime::date() const {
  QDate day(year_.value_or(0), month_.value_or(1), day_.value_or(1));
  // A date alone maps to noon UTC, and a missing month or day defaults to 1.
  if (!hasTime()) return QDateTime(day, QTime(12, 0, 0), QTimeZone::utc());
  QTime time(hour_.value_or(0), minute_.value_or(0), second_.value_or(0));
  QTimeZone zone = timeZone();
  // With no zone, the components are read as local time.
  return zone.isValid() ? QDateTime(day, time, zone) : QDateTime(day, time);
}

void GDataDateTime::setTimeZone(const QTimeZone& zone) {
  // timeZone_ is set before date() is called, so the components are read in the new zone and the
  // offset is the one that zone has at that wall-clock time. isUniversalTime_ is left as it is.
  timeZone_ = zone;
  if (zone.isValid()) offsetSeconds_ = zone.offsetFromUtc(date());
  else offsetSeconds_.reset();
}

void GDataDateTime::setTimeZone(const QTimeZone& zone, int offsetSeconds) {
  timeZone_ = zone;
  // Zone and offset are stored as given, without checking that they agree.
  offsetSeconds_ = offsetSeconds;
}

void GDataDateTime::setHasTime(bool hasTime) {
  // Adding time starts at midnight with an unknown offset, and removing it clears every time field
  // and the zone. A call matching the current state changes nothing, and a lone hour from a
  // cut-short string is overwritten by 0.
  if (hasTime && !this->hasTime()) {
    hour_ = 0;
    minute_ = 0;
    second_ = 0;
    offsetSeconds_.reset();
    isUniversalTime_ = false;
  } else if (!hasTime && this->hasTime()) {
    hour_.reset();
    minute_.reset();
    second_.reset();
    offsetSeconds_.reset();
    isUniversalTime_ = false;
    timeZone_ = QTimeZone();
  }
}

bool GDataDateTime::isEqual(const GDataDateTime& o) const {
  // Compares stored fields, not moments, so "10:00:00Z" and "11:00:00+01:00" are unequal.
  return offsetSeconds_ == o.offsetSeconds_ && isUniversalTime_ == o.isUniversalTime_ &&
         timeZone_ == o.timeZone_ && year_ == o.year_ && month_ == o.month_ && day_ == o.day_ &&
         hour_ == o.hour_ && minute_ == o.minute_ && second_ == o.second_;
}

QString GDataDateTime::description() const {
  // Gives the object's address in hex followed by its RFC 3339 form.
  return QStringLiteral("GDataDateTime %1: {%2}").arg(quintptr(this), 0, 16).arg(RFC3339String());
}

}  // namespace tessaly
