/*
 * Configures the shared service base for the video service. Endpoints are read from the shared
 * GDataServiceSettings on each call, and the URL builders concatenate the feed or upload root with
 * fixed paths, escaping user ids. Every request built for this service gets the developer key
 * header when a key is set. Fetches that name an upload entry class have their result class
 * switched to the video entry, because the server answers an upload with the created video.
 */
#include "gdata/clients/youtube/GDataServiceGoogleYouTube.h"

#include "gdata/GDataConstants.h"
#include "gdata/base/GDataUtilities.h"
#include "gdata/clients/youtube/GDataYouTubeElements.h"
#include "gdata/networking/GDataServiceSettings.h"

namespace tessaly {

QString GDataServiceGoogleYouTube::defaultServiceVersion() const { return kGDataYouTubeDefaultServiceVersion; }

QString GDataServiceGoogleYouTube::feedRoot() { return GDataServiceSettings::shared().youTubeFeedRoot; }

QString GDataServiceGoogleYouTube::serviceRootURLString() const { return feedRoot(); }

QString GDataServiceGoogleYouTube::serviceUploadRootURLString() { return GDataServiceSettings::shared().youTubeUploadRoot; }

GDataNamespaces GDataServiceGoogleYouTube::standardServiceNamespaces() const { return youTubeNamespaces(); }

HttpHeaders GDataServiceGoogleYouTube::customAuthenticationRequestHeaders() const {
  HttpHeaders headers;
  // Authentication requests for this service are sent as form-encoded bodies.
  headers.append(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
  return headers;
}

QUrl GDataServiceGoogleYouTube::youTubeUploadURLForUserID(const QString& userID) {
  // The root is expected to end with a slash, because the format adds none before "api". The user
  // id is escaped as a path segment, so "a b" becomes "a%20b".
  return QUrl(QStringLiteral("%1api/users/%2/uploads")
                  .arg(serviceUploadRootURLString(), GDataUtilities::stringByURLEncodingForURI(userID)));
}

QUrl GDataServiceGoogleYouTube::youTubeURLForUserID(const QString& userID, const QString& userFeedID) {
  // An empty feed id gives the user's own URL with no trailing segment; "favorites" appends
  // "/favorites". The feed id is inserted unescaped.
  const QString feed = userFeedID.isEmpty() ? QString() : QLatin1Char('/') + userFeedID;
  return QUrl(QStringLiteral("%1api/users/%2%3").arg(feedRoot(), GDataUtilities::stringByURLEncodingForURI(userID), feed));
}

QUrl GDataServiceGoogleYouTube::youTubeURLForFeedID(const QString& feedID) {
  // An empty feed id selects the general "api/videos" feed; "top_rated" gives
  // "api/standardfeeds/top_rated".
  const QString part = feedID.isEmpty() ? QStringLiteral("videos") : QStringLiteral("standardfeeds/") + feedID;
  return QUrl(QStringLiteral("%1api/%2").arg(feedRoot(), part));
}

QUrl GDataServiceGoogleYouTube::youTubeURLForChannelsFeeds() { return QUrl(feedRoot() + QStringLiteral("api/channels")); }

QUrl GDataServiceGoogleYouTube::youTubeURLForChannelStandardFeedID(const QString& feedID) {
  return QUrl(QStringLiteral("%1api/channelstandardfeeds/%2").arg(feedRoot(), feedID));
}

QUrl GDataServiceGoogleYouTube::youTubeActivityFeedURLForUserID(const QString& userID) {
  // The user id goes into a query value, so blanks become "+": "a b" gives "author=a+b".
  return QUrl(QStringLiteral("%1api/events?author=%2")
                  .arg(feedRoot(), GDataUtilities::stringByURLEncodingStringParameter(userID)));
}

HFURLRequest::Ptr GDataServiceGoogleYouTube::requestForURL(const QUrl& url, const QString& etag,
                                                           const QString& httpMethod, const GDataServiceTicketPtr& ticket) {
  auto request = GDataServiceGoogle::requestForURL(url, etag, httpMethod, ticket);
  // The header value is "key=" followed by the developer key. With an empty key no header is
  // added.
  if (!developerKey_.isEmpty()) request->setValue(QStringLiteral("key=%1").arg(developerKey_), QStringLiteral("X-GData-Key"));
  return request;
}

GDataServiceTicketPtr GDataServiceGoogleYouTube::fetchAuthenticatedObjectWithURL(
    const QUrl& url, std::optional<GDataClassId> objectClass, const GDataObjectPtr& objectToPost, const QString& etag,
    const QString& httpMethod, GDataServiceCallback callback, bool asCompletion) {
  // The answer to an upload is the created video.
  if (objectClass && GDataClass(*objectClass).isKindOf(GDataClassId::GDataEntryYouTubeUpload))
    objectClass = GDataClassId::GDataEntryYouTubeVideo;
  // Because of the kind-of check, subclasses of the upload entry are redirected too. An absent
  // class, or any other class, passes through unchanged.
  return GDataServiceGoogle::fetchAuthenticatedObjectWithURL(url, objectClass, objectToPost, etag, httpMethod,
                                                             std::move(callback), asCompletion);
}

}  // namespace tessaly
