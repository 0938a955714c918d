/*
 * String constants that the GData client uses for XML namespaces and their prefixes, category
 * schemes, link relations, and the video service's kinds, schemes and query values. Several are
 * built from others, by concatenation or through youTubeKind() and youTubeScheme(). Inline
 * variables defined in the same order in every translation unit are initialized in that order, so
 * a composed constant must stay below every constant it uses. The class registry reads the
 * namespaces, the kind scheme and the default service version from here when it builds its class
 * table.
 */
#pragma once
// String constants of the GData client: namespaces, kind and link relations,
// category schemes, and the video service's values.

#include <QString>

namespace tessaly {

// Namespaces (published URIs of their formats) and their prefixes.
inline const QString kGDataNamespaceAtom = QStringLiteral("http://www.w3.org/2005/Atom");
// Each prefix pairs with the namespace just above it; the registry's class rows use the same
// prefix strings for their elements.
inline const QString kGDataNamespaceAtomPrefix = QStringLiteral("atom");
// The GData namespace is the base of the kind scheme, the labels scheme and every link relation
// below.
inline const QString kGDataNamespaceGData = QStringLiteral("http://schemas.google.com/g/2005");
inline const QString kGDataNamespaceGDataPrefix = QStringLiteral("gd");
inline const QString kGDataNamespaceAtomPub = QStringLiteral("http://www.w3.org/2007/app");
inline const QString kGDataNamespaceAtomPubPrefix = QStringLiteral("app");
inline const QString kGDataNamespaceBatch = QStringLiteral("http://schemas.google.com/gdata/batch");
inline const QString kGDataNamespaceBatchPrefix = QStringLiteral("batch");
// This namespace ends in a slash; namespace names compare as exact strings, so the slash is part
// of the name.
inline const QString kGDataNamespaceOpenSearch = QStringLiteral("http://a9.com/-/spec/opensearch/1.1/");
inline const QString kGDataNamespaceOpenSearchPrefix = QStringLiteral("openSearch");
inline const QString kGDataNamespaceMedia = QStringLiteral("http://search.yahoo.com/mrss/");
inline const QString kGDataNamespaceMediaPrefix = QStringLiteral("media");
inline const QString kGDataNamespaceGeoRSS = QStringLiteral("http://www.georss.org/georss");
inline const QString kGDataNamespaceGeoRSSPrefix = QStringLiteral("georss");
inline const QString kGDataNamespaceGeoGML = QStringLiteral("http://www.opengis.net/gml");
inline const QString kGDataNamespaceGeoGMLPrefix = QStringLiteral("gml");
// This namespace ends in '#'; the registry takes it and its prefix directly for the W3C point
// class, while it repeats the other prefixes as literals.
inline const QString kGDataNamespaceGeoW3C = QStringLiteral("http://www.w3.org/2003/01/geo/wgs84_pos#");
inline const QString kGDataNamespaceGeoW3CPrefix = QStringLiteral("geo");
// Base of youTubeKind() and youTubeScheme(), so it must be initialized before any constant built
// with them.
inline const QString kGDataNamespaceYouTube = QStringLiteral("http://gdata.youtube.com/schemas/2007");
inline const QString kGDataNamespaceYouTubePrefix = QStringLiteral("yt");

// The scheme under which the registry files entries and feeds by their standard kind.
inline const QString kGDataCategoryScheme = kGDataNamespaceGData + QStringLiteral("#kind");
// Joined with "/labels", a path, whereas the kind scheme and the link relations use '#' fragments.
inline const QString kGDataCategoryLabelScheme = kGDataNamespaceGData + QStringLiteral("/labels");

// Link relations of entries and feeds.
inline const QString kGDataLinkRelFeed = kGDataNamespaceGData + QStringLiteral("#feed");
// Each relation is the GData namespace followed by a fragment; a rel value must match the whole
// string to count as that relation.
inline const QString kGDataLinkRelPost = kGDataNamespaceGData + QStringLiteral("#post");
inline const QString kGDataLinkRelBatch = kGDataNamespaceGData + QStringLiteral("#batch");
inline const QString kGDataLinkRelResumableEdit = kGDataNamespaceGData + QStringLiteral("#resumable-edit-media");
inline const QString kGDataLinkRelResumableCreate = kGDataNamespaceGData + QStringLiteral("#resumable-create-media");

// The video service.
inline const QString kGDataYouTubeDefaultServiceVersion = QStringLiteral("2.0");
// Joins with '#'. youTubeKind("video") gives the video namespace followed by "#video", the same
// string the registry gives video entries and video feeds as their standard kind.
inline QString youTubeKind(const char* word) { return kGDataNamespaceYouTube + QLatin1Char('#') + QLatin1String(word); }
// Joins with '/'. youTubeScheme("tags.cat") gives the video namespace followed by "/tags.cat";
// both helpers read the word as Latin-1.
inline QString youTubeScheme(const char* file) { return kGDataNamespaceYouTube + QLatin1Char('/') + QLatin1String(file); }
// Equal to kGDataLinkYouTubeVideo: both are youTubeKind("video").
inline const QString kGDataCategoryYouTubeVideo = youTubeKind("video");

// The video service's link relations have the same '#' form as its kinds, so a relation and a kind
// can be the same string, as "video" and "playlist" are here.
inline const QString kGDataLinkYouTubeResponses = youTubeKind("video.responses");
inline const QString kGDataLinkYouTubeRatings = youTubeKind("video.ratings");
inline const QString kGDataLinkYouTubeComplaints = youTubeKind("video.complaints");
inline const QString kGDataLinkYouTubeRelated = youTubeKind("video.related");
inline const QString kGDataLinkYouTubeCaptionTracks = youTubeKind("video.captionTracks");
inline const QString kGDataLinkYouTubeComments = youTubeKind("comments");
inline const QString kGDataLinkYouTubeInReplyTo = youTubeKind("in-reply-to");
inline const QString kGDataLinkYouTubeVideoQuery = youTubeKind("video.query");
inline const QString kGDataLinkYouTubeFeatured = youTubeKind("featured-video");
inline const QString kGDataLinkYouTubePlaylist = youTubeKind("playlist");
inline const QString kGDataLinkYouTubeVideo = youTubeKind("video");
inline const QString kGDataLinkYouTubeMobile = youTubeKind("mobile");
inline const QString kGDataLinkYouTubeInsightViews = youTubeKind("insight.views");
inline const QString kGDataLinkYouTubeGetUploadToken = youTubeKind("action.getUploadToken");
inline const QString kGDataLinkYouTubeChannelContent = youTubeKind("channel.content");
inline const QString kGDataLinkYouTubeUploads = youTubeKind("user.uploads");
inline const QString kGDataLinkYouTubeSubscriptions = youTubeKind("user.subscriptions");
inline const QString kGDataLinkYouTubePlaylists = youTubeKind("user.playlists");
inline const QString kGDataLinkYouTubeFavorites = youTubeKind("user.favorites");
inline const QString kGDataLinkYouTubeContacts = youTubeKind("user.contacts");
inline const QString kGDataLinkYouTubeInbox = youTubeKind("user.inbox");
inline const QString kGDataLinkYouTubeVlog = youTubeKind("user.vlog");
inline const QString kGDataLinkYouTubeRecentActivity = youTubeKind("user.recentactivity");
inline const QString kGDataLinkYouTubeFriendsActivity = youTubeKind("user.friendsactivity");
inline const QString kGDataLinkYouTubeNewSubscriptionVideos = youTubeKind("user.newsubscriptionvideos");

// Category schemes use the '/' form and end in ".cat".
inline const QString kGDataSchemeYouTubeCategory = youTubeScheme("categories.cat");
inline const QString kGDataSchemeYouTubeKeyword = youTubeScheme("keywords.cat");
inline const QString kGDataSchemeYouTubeTag = youTubeScheme("tags.cat");
inline const QString kGDataSchemeYouTubeDeveloper = youTubeScheme("developertags.cat");
// This constant and the next one hold the same string, so testing a scheme against either matches
// the same categories.
inline const QString kGDataSchemeYouTubeChannel = youTubeScheme("channeltypes.cat");
inline const QString kGDataSchemeYouTubeChannelType = youTubeScheme("channeltypes.cat");
inline const QString kGDataSchemeYouTubeSubscription = youTubeScheme("subscriptiontypes.cat");
inline const QString kGDataSchemeYouTubeContact = youTubeScheme("contact.cat");
inline const QString kGDataSchemeYouTubeUserEvents = youTubeScheme("userevents.cat");
inline const QString kGDataSchemeYouTubeComplaintReasons = youTubeScheme("complaint-reasons.cat");

// Values for the yt:accessControl element, whose "action" and "permission" attributes the registry
// reads, alongside "type".
inline const QString kGDataYouTubeAccessControlActionList = QStringLiteral("list");
inline const QString kGDataYouTubeAccessControlPermissionAllowed = QStringLiteral("allowed");
inline const QString kGDataYouTubeAccessControlPermissionDenied = QStringLiteral("denied");
inline const QString kGDataYouTubeAccessControlPermissionModerated = QStringLiteral("moderated");

// Standard and user feed identifiers (none: the "videos" feed, the profile itself).
inline const QString kGDataYouTubeFeedIDFull;
inline const QString kGDataYouTubeFeedIDTopRated = QStringLiteral("top_rated");
inline const QString kGDataYouTubeFeedIDTopFavorites = QStringLiteral("top_favorites");
inline const QString kGDataYouTubeFeedIDMostViewed = QStringLiteral("most_viewed");
inline const QString kGDataYouTubeFeedIDMostPopular = QStringLiteral("most_popular");
inline const QString kGDataYouTubeFeedIDMostRecent = QStringLiteral("most_recent");
inline const QString kGDataYouTubeFeedIDMostDiscussed = QStringLiteral("most_discussed");
inline const QString kGDataYouTubeFeedIDMostShared = QStringLiteral("most_shared");
inline const QString kGDataYouTubeFeedIDOnTheWeb = QStringLiteral("on_the_web");
inline const QString kGDataYouTubeFeedIDMostResponded = QStringLiteral("most_responded");
inline const QString kGDataYouTubeFeedIDRecentlyFeatured = QStringLiteral("recently_featured");
// Default-constructed, so null and empty, like kGDataYouTubeFeedIDFull above.
inline const QString kGDataYouTubeUserFeedIDProfile;
inline const QString kGDataYouTubeUserFeedIDContacts = QStringLiteral("contacts");
inline const QString kGDataYouTubeUserFeedIDFavorites = QStringLiteral("favorites");
inline const QString kGDataYouTubeUserFeedIDInbox = QStringLiteral("inbox");
inline const QString kGDataYouTubeUserFeedIDPlaylists = QStringLiteral("playlists");
inline const QString kGDataYouTubeUserFeedIDSubscriptions = QStringLiteral("subscriptions");
inline const QString kGDataYouTubeUserFeedIDUploads = QStringLiteral("uploads");
inline const QString kGDataYouTubeUserFeedIDNewSubscriptionVideos = QStringLiteral("newsubscriptionvideos");
inline const QString kGDataYouTubeUserFeedIDFriendsActivity = QStringLiteral("friendsactivity");
inline const QString kGDataYouTubeUserFeedIDRecommendations = QStringLiteral("recommendations");

inline const QString kGDataYouTubeUserEventVideoRated = QStringLiteral("video_rated");
inline const QString kGDataYouTubeUserEventVideoShared = QStringLiteral("video_shared");
inline const QString kGDataYouTubeUserEventVideoFavorited = QStringLiteral("video_favorited");
inline const QString kGDataYouTubeUserEventVideoCommented = QStringLiteral("video_commented");
inline const QString kGDataYouTubeUserEventVideoUploaded = QStringLiteral("video_uploaded");
inline const QString kGDataYouTubeUserEventFriendAdded = QStringLiteral("friend_added");
inline const QString kGDataYouTubeUserEventUserSubscriptionAdded = QStringLiteral("user_subscription_added");

// Values for ratings; the registry's yt:rating element reads them from its "value" attribute, next
// to "numLikes" and "numDislikes".
inline const QString kGDataYouTubeRatingValueLike = QStringLiteral("like");
inline const QString kGDataYouTubeRatingValueDislike = QStringLiteral("dislike");

// Sort-order values keep their exact case: "viewCount" is camel case while the period values use
// underscores.
inline const QString kGDataYouTubeOrderByUpdated = QStringLiteral("updated");
inline const QString kGDataYouTubeOrderByViewCount = QStringLiteral("viewCount");
inline const QString kGDataYouTubeOrderByRating = QStringLiteral("rating");
inline const QString kGDataYouTubeOrderByRelevance = QStringLiteral("relevance");
inline const QString kGDataYouTubePeriodToday = QStringLiteral("today");
inline const QString kGDataYouTubePeriodThisWeek = QStringLiteral("this_week");
inline const QString kGDataYouTubePeriodThisMonth = QStringLiteral("this_month");
inline const QString kGDataYouTubePeriodAllTime = QStringLiteral("all_time");
inline const QString kGDataYouTubeSafeSearchNone = QStringLiteral("none");
inline const QString kGDataYouTubeSafeSearchStrict = QStringLiteral("strict");
inline const QString kGDataYouTubeSafeSearchModerate = QStringLiteral("moderate");
// Caption formats, named by their file-extension words.
inline const QString kGDataYouTubeCaptionTrackFormatSubviewer = QStringLiteral("sbv");
inline const QString kGDataYouTubeCaptionTrackFormatSubrip = QStringLiteral("srt");

}  // namespace tessaly
