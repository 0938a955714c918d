/*
 * Implements the Media RSS element types. The normal-play-time value parses and prints an offset
 * held in milliseconds, and thumbnails read and write their time attribute through it. Media
 * groups keep their children in the GDataObject extension store, keyed by class id. Factory
 * helpers build each child kind as a generic GDataObject carrying either text content or a url
 * attribute, and itemsForDescription lists the kinds present. The video service's group adds its
 * own children through GDataValueConstruct helpers, reading back strings, numbers, dates and
 * presence flags.
 */
#include "gdata/media/GDataMediaGroup.h"

#include <QRegularExpression>

#include <limits>

namespace tessaly {

// ---- normal play time ---------------------------------------------------------------

GDataNormalPlayTime::Ptr GDataNormalPlayTime::normalPlayTimeWithString(const QString& text) {
  auto t = std::make_shared<GDataNormalPlayTime>();
  t->setFromString(text);
  return t;
}

void GDataNormalPlayTime::setFromString(const QString& text) {
  const QString s = text.trimmed();
  // Matched after trimming and regardless of case, so " NOW " also gives -1.
  if (s.compare(QLatin1String("now"), Qt::CaseInsensitive) == 0) {
    ms_ = -1;
    return;
  }
  // The pattern is anchored only at the start, so trailing text is ignored ("90abc" reads as 90
  // seconds), and a run of colons or dots counts as one separator.
  static const QRegularExpression re(QStringLiteral("^(\\d+)(?::+(\\d+))?(?::+(\\d+))?(?:\\.+(\\d+))?"));
  const auto m = re.match(s);
  // Text that does not start with a digit gives offset 0 rather than an error.
  if (!m.hasMatch()) {
    ms_ = 0;
    return;
  }
  // Every piece is a count of digits, never negative; an offset past what 64
  // bits hold is held at the largest.
  auto scaled = [](qint64 value, qint64 factor, qint64 add) {
    qint64 out = 0;
    // If either the multiply or the add overflows, the result is the largest qint64 instead of a
    // wrapped value.
    if (__builtin_mul_overflow(value, factor, &out) || __builtin_add_overflow(out, add, &out))
      return std::numeric_limits<qint64>::max();
    return out;
  };
  qint64 seconds = m.captured(1).toLongLong();
  // Each further group shifts what came before by 60: "1:02:03" gives 1, then 1*60+2=62, then
  // 62*60+3=3723 seconds, while "1:30" stops after one step at 90.
  for (int g = 2; g <= 3; ++g)
    if (m.capturedLength(g) > 0) seconds = scaled(seconds, 60, m.captured(g).toLongLong());
  qint64 millis = 0;
  // Only the first three fraction digits count, padded with zeros to milliseconds: ".5" gives 500,
  // ".05" gives 50 and ".12345" gives 123.
  if (m.capturedLength(4) > 0) millis = (m.captured(4).left(3) + QStringLiteral("00")).left(3).toLongLong();
  // Example: "1:02:03.5" ends as 3723*1000+500 = 3723500 ms.
  ms_ = scaled(seconds, 1000, millis);
}

QString GDataNormalPlayTime::HHMMSSString() const {
  if (isNow()) return QStringLiteral("now");
  // Hours are not wrapped at 24. So 3723500 ms gives h=1, m=2, s=3 and f=500, printed as
  // 1:02:03.500, while 90000 ms prints as 0:01:30 with no fraction.
  const qint64 h = ms_ / 3600000, m = (ms_ / 60000) % 60, s = (ms_ / 1000) % 60, f = ms_ % 1000;
  QString out = QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
  if (f > 0) out += QStringLiteral(".%1").arg(f, 3, 10, QLatin1Char('0'));
  return out;
}

QString GDataNormalPlayTime::secondsString() const {
  if (isNow()) return QStringLiteral("now");
  // Whole seconds print without a fraction (90000 gives 90). Otherwise three digits follow the
  // point, so 3723050 gives 3723.050.
  if (ms_ % 1000 == 0) return QString::number(ms_ / 1000);
  return QStringLiteral("%1.%2").arg(ms_ / 1000).arg(ms_ % 1000, 3, 10, QLatin1Char('0'));
}

QString GDataNormalPlayTime::description() const {
  // Identifies the instance by its address in hex, next to the H:MM:SS form.
  return QStringLiteral("GDataNormalPlayTime %1: {%2}").arg(quintptr(this), 0, 16).arg(HHMMSSString());
}

// ---- thumbnail ------------------------------------------------------------------------

GDataMediaThumbnail::Ptr GDataMediaThumbnail::mediaContentWithURL(const QString& url) {
  auto t = GDataObject::make<GDataMediaThumbnail>(GDataClassId::GDataMediaThumbnail);
  t->setURLString(url);
  return t;
}

GDataNormalPlayTime::Ptr GDataMediaThumbnail::time() const {
  const QString t = stringValueForAttribute(QStringLiteral("time"));
  // An absent or empty time attribute yields null, and highQualityThumbnail relies on that.
  return t.isEmpty() ? nullptr : GDataNormalPlayTime::normalPlayTimeWithString(t);
}

void GDataMediaThumbnail::setTime(const GDataNormalPlayTime::Ptr& t) {
  // Stored in H:MM:SS form, so a time parsed from "90" reads back as "0:01:30". A null time passes
  // an empty string.
  GDataObject::setStringValue(t ? t->HHMMSSString() : QString(), QStringLiteral("time"));
}

// ---- group -------------------------------------------------------------------------------

GDataMediaGroup::Ptr GDataMediaGroup::mediaGroup(GDataClassId cls) { return GDataObject::make<GDataMediaGroup>(cls); }

namespace {
// Shared by the text-only factories: builds an object of the given class whose content is the
// text.
GDataObjectPtr textElement(GDataClassId cls, const QString& text) {
  auto o = GDataObject::make(cls);
  o->setContentStringValue(text);
  return o;
}
}  // namespace

GDataObjectPtr GDataMediaGroup::mediaCategoryWithString(const QString& text) {
  return textElement(GDataClassId::GDataMediaCategory, text);
}
GDataObjectPtr GDataMediaGroup::mediaCreditWithString(const QString& text) {
  return textElement(GDataClassId::GDataMediaCredit, text);
}
GDataObjectPtr GDataMediaGroup::mediaRatingWithString(const QString& text) {
  return textElement(GDataClassId::GDataMediaRating, text);
}
GDataObjectPtr GDataMediaGroup::mediaRestrictionWithString(const QString& text, const QString& relationship,
                                                           const QString& type) {
  auto o = textElement(GDataClassId::GDataMediaRestriction, text);
  o->setStringValue(relationship, QStringLiteral("relationship"));
  o->setStringValue(type, QStringLiteral("type"));
  return o;
}
GDataObjectPtr GDataMediaGroup::mediaContentWithURLString(const QString& url) {
  auto o = GDataObject::make(GDataClassId::GDataMediaContent);
  // Content and player elements carry their address in a url attribute instead of in text content.
  o->setStringValue(url, QStringLiteral("url"));
  return o;
}
GDataObjectPtr GDataMediaGroup::mediaPlayerWithURLString(const QString& url) {
  auto o = GDataObject::make(GDataClassId::GDataMediaPlayer);
  o->setStringValue(url, QStringLiteral("url"));
  return o;
}

QStringList GDataMediaGroup::itemsForDescription() const {
  QStringList items = GDataObject::itemsForDescription();
  auto count = [&](const char* label, GDataClassId cls) {
    const auto list = objectsForExtensionClass(cls);
    // A count is added only for kinds with at least one child, so empty kinds are left out of the
    // description.
    if (!list.isEmpty()) addItem(items, QLatin1String(label), QString::number(list.size()));
  };
  count("categories", GDataClassId::GDataMediaCategory);
  count("contents", GDataClassId::GDataMediaContent);
  count("credits", GDataClassId::GDataMediaCredit);
  count("thumbnails", GDataClassId::GDataMediaThumbnail);
  // Keywords, description and title are single children and give their text only when present.
  if (auto k = mediaKeywords()) addItem(items, QStringLiteral("keywords"), k->stringValue());
  if (auto d = mediaDescription()) addItem(items, QStringLiteral("description"), d->stringValue());
  count("players", GDataClassId::GDataMediaPlayer);
  count("ratings", GDataClassId::GDataMediaRating);
  if (auto t = mediaTitle()) addItem(items, QStringLiteral("title"), t->stringValue());
  return items;
}

// ---- the video service's group ---------------------------------------------------------

QString GDataYouTubeMediaGroup::aspectRatio() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataYouTubeAspectRatio); }
void GDataYouTubeMediaGroup::setAspectRatio(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataYouTubeAspectRatio, v),
            GDataClassId::GDataYouTubeAspectRatio);
}
std::optional<int> GDataYouTubeMediaGroup::duration() const {
  auto v = objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataYouTubeDuration);
  // Null when no duration element exists. Otherwise the element's own optional number is passed
  // on.
  return v ? v->intNumberValue() : std::nullopt;
}
void GDataYouTubeMediaGroup::setDuration(std::optional<int> seconds) {
  setObject(GDataValueConstruct::valueWithNumber(GDataClassId::GDataYouTubeDuration, seconds),
            GDataClassId::GDataYouTubeDuration);
}
void GDataYouTubeMediaGroup::setIsPrivate(bool v) {
  // Privacy is a presence flag: true stores an implicit-value element and false passes null.
  // isPrivate only tests whether an element of that class exists.
  setObject(v ? GDataValueConstruct::implicitValue(GDataClassId::GDataYouTubePrivate) : nullptr,
            GDataClassId::GDataYouTubePrivate);
}
QString GDataYouTubeMediaGroup::videoID() const { return GDataValueConstruct::stringValueOf(*this, GDataClassId::GDataYouTubeVideoID); }
void GDataYouTubeMediaGroup::setVideoID(const QString& v) {
  setObject(GDataValueConstruct::valueWithString(GDataClassId::GDataYouTubeVideoID, v), GDataClassId::GDataYouTubeVideoID);
}
GDataDateTime::Ptr GDataYouTubeMediaGroup::uploadedDate() const {
  auto v = objectForExtensionClass<GDataValueConstruct>(GDataClassId::GDataYouTubeUploadedDate);
  return v ? v->dateTimeValue() : nullptr;
}
void GDataYouTubeMediaGroup::setUploadedDate(const GDataDateTime::Ptr& v) {
  setObject(GDataValueConstruct::valueWithDateTime(GDataClassId::GDataYouTubeUploadedDate, v),
            GDataClassId::GDataYouTubeUploadedDate);
}

GDataMediaThumbnail::Ptr GDataYouTubeMediaGroup::highQualityThumbnail() const {
  for (const auto& t : mediaThumbnails())
    if (!t->time()) return t;
  return nullptr;
}

GDataObjectPtr GDataYouTubeMediaGroup::mediaContentWithFormatNumber(int format) const {
  for (const auto& c : mediaContents())
    if (c->attributeValueForExtensionClass(GDataClassId::GDataYouTubeFormatAttribute).toInt() == format &&
        !c->attributeValueForExtensionClass(GDataClassId::GDataYouTubeFormatAttribute).isEmpty())
      return c;
  return nullptr;
}

QStringList GDataYouTubeMediaGroup::itemsForDescription() const {
  QStringList items = GDataMediaGroup::itemsForDescription();
  // Duration, upload date and privacy are listed only when present, while video ID and aspect
  // ratio are always passed to addItem, even when empty.
  if (auto d = duration()) addItem(items, QStringLiteral("duration"), QString::number(*d));
  addItem(items, QStringLiteral("videoID"), videoID());
  addItem(items, QStringLiteral("aspectRatio"), aspectRatio());
  if (auto u = uploadedDate()) addItem(items, QStringLiteral("uploaded"), u->RFC3339String());
  if (isPrivate()) addItem(items, QStringLiteral("private"), QStringLiteral("YES"));
  return items;
}

}  // namespace tessaly
