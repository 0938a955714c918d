/*
 * Declares the Media RSS model. GDataNormalPlayTime is a plain value holding one millisecond
 * offset, with -1 reserved for "now". GDataMediaThumbnail, GDataMediaGroup and its video-service
 * subclass are GDataObject elements whose accessors read and write attributes, or children stored
 * under class ids. A group holds single children for keywords, description and title, and lists
 * for contents, categories, credits, players, ratings, restrictions and thumbnails. The video
 * service's group layers its own children on the same store.
 */
#pragma once
// Media RSS: the group that describes a media item (title, description,
// keywords, categories, contents, thumbnails, ...), thumbnails with their
// time offsets, and the normal-play-time value.

#include "gdata/elements/GDataValueConstruct.h"

namespace tessaly {

// A time offset in milliseconds, or "now" (-1).
class GDataNormalPlayTime {
 public:
  using Ptr = std::shared_ptr<GDataNormalPlayTime>;
  // Builds a new value and parses the text into it. Unparsable text gives offset 0, not null.
  static Ptr normalPlayTimeWithString(const QString& text);
  // "now", seconds, minutes:seconds or hours:minutes:seconds, with an optional fraction.
  void setFromString(const QString& text);
  QString HHMMSSString() const;
  QString secondsString() const;
  qint64 timeOffsetInMilliseconds() const { return ms_; }
  // Any value below -1 is clamped to -1 and so becomes "now"; 0 and above are kept as given.
  void setTimeOffsetInMilliseconds(qint64 ms) { ms_ = ms < -1 ? -1 : ms; }
  bool isNow() const { return ms_ == -1; }
  // Turning "now" off sets the offset to 0, not to any earlier value.
  void setIsNow(bool now) { ms_ = now ? -1 : 0; }
  // Compares offsets only, so any two "now" values are equal.
  bool isEqual(const GDataNormalPlayTime& o) const { return ms_ == o.ms_; }
  QString description() const;

 private:
  // Milliseconds from the start, or -1 for "now". The setters here never store anything below -1.
  qint64 ms_ = 0;
};

class GDataMediaThumbnail : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataMediaThumbnail>;
  using GDataObject::GDataObject;
  static Ptr mediaContentWithURL(const QString& url);
  QString URLString() const { return stringValueForAttribute(QStringLiteral("url")); }
  void setURLString(const QString& v) { GDataObject::setStringValue(v, QStringLiteral("url")); }
  std::optional<int> height() const { return intNumberForAttribute(QStringLiteral("height")); }
  std::optional<int> width() const { return intNumberForAttribute(QStringLiteral("width")); }
  // Null for an empty "time".
  GDataNormalPlayTime::Ptr time() const;
  void setTime(const GDataNormalPlayTime::Ptr& t);
  // Read from an attribute stored under the video service's class id rather than by a plain
  // attribute name.
  QString youTubeName() const { return attributeValueForExtensionClass(GDataClassId::GDataYouTubeNameAttribute); }
};

class GDataMediaGroup : public GDataObject {
 public:
  using Ptr = std::shared_ptr<GDataMediaGroup>;
  using GDataObject::GDataObject;
  // The class id is passed through so the subclass can create its own element kind with the same
  // factory.
  static Ptr mediaGroup(GDataClassId cls = GDataClassId::GDataMediaGroup);

  // Each list accessor returns the children stored under its class id, and each add method appends
  // one more child of that kind.
  QList<GDataObjectPtr> mediaContents() const { return objectsForExtensionClass<GDataObject>(GDataClassId::GDataMediaContent); }
  void addMediaContent(const GDataObjectPtr& v) { addObject(v, GDataClassId::GDataMediaContent); }
  QList<GDataObjectPtr> mediaCategories() const { return objectsForExtensionClass<GDataObject>(GDataClassId::GDataMediaCategory); }
  void setMediaCategories(const QList<GDataObjectPtr>& v) { setObjects(v, GDataClassId::GDataMediaCategory); }
  void addMediaCategory(const GDataObjectPtr& v) { addObject(v, GDataClassId::GDataMediaCategory); }
  QList<GDataObjectPtr> mediaCredits() const { return objectsForExtensionClass<GDataObject>(GDataClassId::GDataMediaCredit); }
  void addMediaCredit(const GDataObjectPtr& v) { addObject(v, GDataClassId::GDataMediaCredit); }
  QList<GDataObjectPtr> mediaPlayers() const { return objectsForExtensionClass<GDataObject>(GDataClassId::GDataMediaPlayer); }
  QList<GDataObjectPtr> mediaRatings() const { return objectsForExtensionClass<GDataObject>(GDataClassId::GDataMediaRating); }
  QList<GDataObjectPtr> mediaRestrictions() const {
    return objectsForExtensionClass<GDataObject>(GDataClassId::GDataMediaRestriction);
  }
  QList<GDataMediaThumbnail::Ptr> mediaThumbnails() const {
    return objectsForExtensionClass<GDataMediaThumbnail>(GDataClassId::GDataMediaThumbnail);
  }
  void addMediaThumbnail(const GDataMediaThumbnail::Ptr& v) { addObject(v, GDataClassId::GDataMediaThumbnail); }
  // Single-valued kinds go through objectForExtensionClass and setObject, and answer null when
  // absent.
  GDataMediaKeywords::Ptr mediaKeywords() const {
    return objectForExtensionClass<GDataMediaKeywords>(GDataClassId::GDataMediaKeywords);
  }
  void setMediaKeywords(const GDataMediaKeywords::Ptr& v) { setObject(v, GDataClassId::GDataMediaKeywords); }
  GDataTextConstruct::Ptr mediaDescription() const {
    return objectForExtensionClass<GDataTextConstruct>(GDataClassId::GDataMediaDescription);
  }
  void setMediaDescription(const GDataTextConstruct::Ptr& v) { setObject(v, GDataClassId::GDataMediaDescription); }
  GDataTextConstruct::Ptr mediaTitle() const {
    return objectForExtensionClass<GDataTextConstruct>(GDataClassId::GDataMediaTitle);
  }
  void setMediaTitle(const GDataTextConstruct::Ptr& v) { setObject(v, GDataClassId::GDataMediaTitle); }

  // Simple media elements holding text content with attributes.
  static GDataObjectPtr mediaCategoryWithString(const QString& text);
  static GDataObjectPtr mediaCreditWithString(const QString& text);
  static GDataObjectPtr mediaRatingWithString(const QString& text);
  static GDataObjectPtr mediaRestrictionWithString(const QString& text, const QString& relationship,
                                                   const QString& type);
  static GDataObjectPtr mediaContentWithURLString(const QString& url);
  static GDataObjectPtr mediaPlayerWithURLString(const QString& url);

  QStringList itemsForDescription() const override;
};

// The video service's group: "yt" children and attributes on media children.
class GDataYouTubeMediaGroup : public GDataMediaGroup {
 public:
  using Ptr = std::shared_ptr<GDataYouTubeMediaGroup>;
  using GDataMediaGroup::GDataMediaGroup;
  static Ptr mediaGroup() { return std::static_pointer_cast<GDataYouTubeMediaGroup>(GDataMediaGroup::mediaGroup(GDataClassId::GDataYouTubeMediaGroup)); }

  QString aspectRatio() const;
  void setAspectRatio(const QString& v);
  std::optional<int> duration() const;
  void setDuration(std::optional<int> seconds);
  // True exactly when an element of the private class is present; its content is never looked at.
  bool isPrivate() const { return objectForExtensionClass(GDataClassId::GDataYouTubePrivate) != nullptr; }
  void setIsPrivate(bool v);
  QString videoID() const;
  void setVideoID(const QString& v);
  GDataDateTime::Ptr uploadedDate() const;
  void setUploadedDate(const GDataDateTime::Ptr& v);
  // The first thumbnail without a time.
  GDataMediaThumbnail::Ptr highQualityThumbnail() const;
  // Null when no content has a format attribute equal to format.
  GDataObjectPtr mediaContentWithFormatNumber(int format) const;

  QStringList itemsForDescription() const override;
};

}  // namespace tessaly
