/*
 * An X-macro list of every XML-bound GData class name. It is expanded here into the GDataClassId
 * enum, and in the registry's constructor into a parallel array of name strings. Because both
 * expansions walk the same list, enum value k and names[k] always denote the same class, and Count
 * equals the number of listed classes. A name added here gets an id and a slot in the registry's
 * tables. It gets a superclass, element, attributes and C++ type only from a row in the registry's
 * build(); without one it stays a root plain object.
 */
#pragma once
// Every XML-bound GData class, by name. Each has one immutable descriptor in
// the class registry (GDataClassRegistry.cpp); GDataClassId::<name> selects it.

#include <cstdint>

// X is a one-argument macro supplied by the expander: define it, expand the list, then undefine
// it, as the enum below does.
#define TESSALY_GDATA_CLASSES(X)                                                                        \
  X(GDataObject) X(GDataAttribute)                                                                      \
  X(GDataValueConstruct) X(GDataNameValueConstruct) X(GDataValueElementConstruct)                       \
  X(GDataImplicitValueConstruct) X(GDataBoolValueConstruct)                                             \
  X(GDataResourceID) X(GDataAtomID) X(GDataAtomPublishedDate) X(GDataAtomUpdatedDate)                   \
  X(GDataTextConstruct) X(GDataAtomTitle) X(GDataAtomSubtitle) X(GDataAtomSummary) X(GDataAtomRights)   \
  X(GDataEntryContent) X(GDataAtomContent)                                                              \
  X(GDataPerson) X(GDataAtomAuthor) X(GDataAtomContributor)                                             \
  X(GDataPersonName) X(GDataPersonEmail) X(GDataPersonURI)                                              \
  X(GDataAtomIcon) X(GDataAtomLogo) X(GDataAtomPubEditedDate) X(GDataAtomPubDraft) X(GDataAtomPubControl) \
  X(GDataOpenSearchTotalResults) X(GDataOpenSearchStartIndex) X(GDataOpenSearchItemsPerPage)             \
  X(GDataETagAttribute) X(GDataFieldsAttribute) X(GDataKindAttribute)                                   \
  X(GDataLink) X(GDataComment) X(GDataEntryLink) X(GDataFeedLink) X(GDataCategory) X(GDataDeleted)      \
  X(GDataGenerator) X(GDataRating)                                                                      \
  X(GDataBatchOperation) X(GDataBatchID) X(GDataBatchStatus) X(GDataBatchInterrupted)                   \
  X(GDataEntryBase) X(GDataFeedBase)                                                                    \
  X(GDataMediaGroup) X(GDataMediaTitle) X(GDataMediaDescription) X(GDataMediaKeywords)                  \
  X(GDataMediaCategory) X(GDataMediaContent) X(GDataMediaThumbnail) X(GDataMediaCredit)                 \
  X(GDataMediaPlayer) X(GDataMediaRating) X(GDataMediaRestriction)                                      \
  X(GDataGeo) X(GDataGeoRSSPoint) X(GDataGeoRSSWhere) X(GDataGeoW3CPoint)                               \
  X(GDataGeoRSSFeatureName) X(GDataGeoRSSRadius)                                                        \
  X(GDataEntryYouTubeUpload) X(GDataYouTubeMediaGroup) X(GDataYouTubeAccessControl)                     \
  X(GDataEntryYouTubeVideo) X(GDataYouTubeStatistics) X(GDataYouTubeRating)                             \
  X(GDataYouTubePublicationState) X(GDataYouTubeFormatAttribute) X(GDataYouTubeCountryAttribute)        \
  X(GDataYouTubeCreditTypeAttribute) X(GDataYouTubeNameAttribute)                                       \
  X(GDataFeedYouTubeVideo) X(GDataFeedYouTubeVideoMessage) X(GDataFeedYouTubeFavorite)                  \
  X(GDataFeedYouTubeUserProfile) X(GDataFeedYouTubeUserEvent) X(GDataFeedYouTubeSubscription)           \
  X(GDataFeedYouTubeChannel) X(GDataFeedYouTubeFriend) X(GDataFeedYouTubeComplaint)                     \
  X(GDataFeedYouTubeComment) X(GDataFeedYouTubeRating) X(GDataFeedYouTubePlaylist)                      \
  X(GDataFeedYouTubePlaylistLink) X(GDataFeedYouTubeCaptionTrack)                                       \
  X(GDataEntryYouTubeVideoMessage) X(GDataEntryYouTubeFavorite) X(GDataEntryYouTubePlaylist)            \
  X(GDataEntryYouTubeUserProfile) X(GDataEntryYouTubeUserEvent) X(GDataEntryYouTubeFeedLinkBase)        \
  X(GDataEntryYouTubeSubscription) X(GDataEntryYouTubePlaylistLink) X(GDataEntryYouTubeChannel)         \
  X(GDataEntryYouTubeFriend) X(GDataEntryYouTubeComplaint) X(GDataEntryYouTubeComment)                  \
  X(GDataEntryYouTubeRating) X(GDataEntryYouTubeCaptionTrack)                                           \
  X(GDataYouTubeAboutMe) X(GDataYouTubeAge) X(GDataYouTubeAspectRatio) X(GDataYouTubeBooks)             \
  X(GDataYouTubeCommentRating) X(GDataYouTubeCompany) X(GDataYouTubeCountHint) X(GDataYouTubeDerived)   \
  X(GDataYouTubeHobbies) X(GDataYouTubeHometown) X(GDataYouTubeLocation) X(GDataYouTubeMovies)          \
  X(GDataYouTubeMusic) X(GDataYouTubeOccupation) X(GDataYouTubeSchool) X(GDataYouTubeGender)            \
  X(GDataYouTubeRelationship) X(GDataYouTubeDuration) X(GDataYouTubeNonEmbeddable)                      \
  X(GDataYouTubePosition) X(GDataYouTubePrivate) X(GDataYouTubeFirstName) X(GDataYouTubeLastName)       \
  X(GDataYouTubePlaylistID) X(GDataYouTubePlaylistTitle) X(GDataYouTubeQueryString) X(GDataYouTubeSpam) \
  X(GDataYouTubeStatus) X(GDataYouTubeUsername) X(GDataYouTubeToken) X(GDataYouTubeRecordedDate)        \
  X(GDataYouTubeUploadedDate) X(GDataYouTubeVideoID) X(GDataYouTubeIncomplete)

namespace tessaly {

// Values count up from 0 in list order, so moving or inserting a name renumbers every class after
// it; the registry uses the ids directly as indexes into arrays sized by Count.
enum class GDataClassId : uint16_t {
// Each name becomes an enumerator followed by a comma, so the list itself needs no separators.
#define TESSALY_GDATA_ENUM(name) name,
  // Count, after the last class, is one past the final id. The registry also uses it as its "no
  // superclass" and "the declaring class itself" marker.
  TESSALY_GDATA_CLASSES(TESSALY_GDATA_ENUM)
#undef TESSALY_GDATA_ENUM
  Count
};

}  // namespace tessaly
