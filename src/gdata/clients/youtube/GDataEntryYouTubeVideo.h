#pragma once
// The video service's entries: the upload entry the uploader posts (media
// group, access controls, the file), the video entry an upload's answer is
// read into, and one generic class for the service's other entries, whose
// values live in "yt" elements.

#include "gdata/base/GDataEntryBase.h"
#include "gdata/clients/youtube/GDataYouTubeElements.h"
#include "gdata/geo/GDataGeo.h"
#include "gdata/media/GDataMediaGroup.h"

namespace tessaly {

class GDataEntryYouTubeUpload : public GDataEntryBase {
 public:
  using Ptr = std::shared_ptr<GDataEntryYouTubeUpload>;
  using GDataEntryBase::GDataEntryBase;

  static Ptr uploadEntryWithMediaGroup(const GDataYouTubeMediaGroup::Ptr& group, const std::shared_ptr<QFile>& file,
                                       const QString& MIMEType, const QString& slug);
  static Ptr uploadEntryWithMediaGroup(const GDataYouTubeMediaGroup::Ptr& group, const QByteArray& data,
                                       const QString& MIMEType, const QString& slug);

  GDataYouTubeMediaGroup::Ptr mediaGroup() const {
    return objectForExtensionClass<GDataYouTubeMediaGroup>(GDataClassId::GDataYouTubeMediaGroup);
  }
  void setMediaGroup(const GDataYouTubeMediaGroup::Ptr& g) { setObject(g, GDataClassId::GDataYouTubeMediaGroup); }
  QList<GDataYouTubeAccessControl::Ptr> accessControls() const {
    return objectsForExtensionClass<GDataYouTubeAccessControl>(GDataClassId::GDataYouTubeAccessControl);
  }
  void addAccessControl(const GDataYouTubeAccessControl::Ptr& a) { addObject(a, GDataClassId::GDataYouTubeAccessControl); }
  bool isIncomplete() const { return objectForExtensionClass(GDataClassId::GDataYouTubeIncomplete) != nullptr; }
  void setIsIncomplete(bool v);

 protected:
  void addEntryDescriptionItems(QStringList& items) const override;
};

class GDataEntryYouTubeVideo : public GDataEntryBase {
 public:
  using Ptr = std::shared_ptr<GDataEntryYouTubeVideo>;
  using GDataEntryBase::GDataEntryBase;
  // A video entry with the service namespaces.
  static Ptr videoEntry(GDataClassId cls = GDataClassId::GDataEntryYouTubeVideo);

  GDataObjectPtr comment() const { return objectForExtensionClass<GDataObject>(GDataClassId::GDataComment); }
  GDataObjectPtr rating() const { return objectForExtensionClass<GDataObject>(GDataClassId::GDataYouTubeRating); }
  GDataYouTubeStatistics::Ptr statistics() const {
    return objectForExtensionClass<GDataYouTubeStatistics>(GDataClassId::GDataYouTubeStatistics);
  }
  void setStatistics(const GDataYouTubeStatistics::Ptr& s) { setObject(s, GDataClassId::GDataYouTubeStatistics); }
  bool isEmbeddable() const { return objectForExtensionClass(GDataClassId::GDataYouTubeNonEmbeddable) == nullptr; }
  void setIsEmbeddable(bool v);
  QString location() const;
  void setLocation(const QString& v);
  GDataDateTime::Ptr recordedDate() const;
  // Stored as a date without time.
  void setRecordedDate(const GDataDateTime::Ptr& v);
  QList<GDataYouTubeAccessControl::Ptr> accessControls() const {
    return objectsForExtensionClass<GDataYouTubeAccessControl>(GDataClassId::GDataYouTubeAccessControl);
  }
  void addAccessControl(const GDataYouTubeAccessControl::Ptr& a) { addObject(a, GDataClassId::GDataYouTubeAccessControl); }
  GDataYouTubeMediaGroup::Ptr mediaGroup() const {
    return objectForExtensionClass<GDataYouTubeMediaGroup>(GDataClassId::GDataYouTubeMediaGroup);
  }
  void setMediaGroup(const GDataYouTubeMediaGroup::Ptr& g) { setObject(g, GDataClassId::GDataYouTubeMediaGroup); }
  GDataGeo::Ptr geoLocation() const { return GDataGeo::geoLocationForObject(*this); }
  void setGeoLocation(const GDataGeo::Ptr& g) { GDataGeo::setGeoLocation(g, *this); }
  // Both live inside the entry's "app:control", which is made when needed.
  GDataObjectPtr publicationState() const;
  void setPublicationState(const GDataObjectPtr& state);
  bool isIncomplete() const;
  void setIsIncomplete(bool v);

  GDataLink::Ptr videoResponsesLink() const;
  GDataLink::Ptr ratingsLink() const;
  GDataLink::Ptr complaintsLink() const;
  GDataLink::Ptr captionTracksLink() const;

 protected:
  void addEntryDescriptionItems(QStringList& items) const override;
};

// The service's other entries (profiles, events, subscriptions, playlists,
// channels, comments, ...): values are read from and written to their "yt"
// elements by class.
class GDataEntryYouTubeOther : public GDataEntryYouTubeVideo {
 public:
  using Ptr = std::shared_ptr<GDataEntryYouTubeOther>;
  using GDataEntryYouTubeVideo::GDataEntryYouTubeVideo;

  QString youTubeValue(GDataClassId cls) const;
  void setYouTubeValue(GDataClassId cls, const QString& value);
  bool youTubeFlag(GDataClassId cls) const { return objectForExtensionClass(cls) != nullptr; }
  void setYouTubeFlag(GDataClassId cls, bool on);
  QList<GDataInlineLink::Ptr> feedLinks() const {
    return objectsForExtensionClass<GDataInlineLink>(GDataClassId::GDataFeedLink);
  }
  GDataInlineLink::Ptr feedLinkForRel(const QString& rel) const;
  // Term of the first category in `scheme` (channel types, user events, subscription types).
  QString categoryTermForScheme(const QString& scheme) const;
  QString channelType() const;
  QString userEventType() const;
  void setUserEventType(const QString& type);
  QString subscriptionType() const;
};

}  // namespace tessaly
