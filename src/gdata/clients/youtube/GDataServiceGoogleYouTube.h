/*
 * Declares the video service as a subclass of the shared service base, carrying a developer key
 * alongside the base configuration. Instances come only from create(), since the constructor is
 * protected and only the base factory is a friend. The overrides supply service identity, roots,
 * namespaces and request headers, and the URL builders are static so they can be used without a
 * service instance.
 */
#pragma once
// The video service: its endpoints (configured in GDataServiceSettings),
// protocol version "2.0", the standard upload chunk size, its namespaces and
// the developer-key header. An upload entry's answer is read as the created
// video's entry.

#include "gdata/networking/GDataServiceGoogle.h"

namespace tessaly {

class GDataServiceGoogleYouTube : public GDataServiceGoogle {
 public:
  using Ptr = std::shared_ptr<GDataServiceGoogleYouTube>;
  // Builds the service through the base's templated factory, the only route to the protected
  // constructor.
  static Ptr create() { return service<GDataServiceGoogleYouTube>(); }

  const QString& youTubeDeveloperKey() const { return developerKey_; }
  void setYouTubeDeveloperKey(const QString& key) { developerKey_ = key; }

  QString defaultServiceID() const override { return QStringLiteral("youtube"); }
  QString defaultServiceVersion() const override;
  // Uploads on this service use the standard chunk size constant.
  quint64 defaultServiceUploadChunkSize() const override { return kGDataStandardUploadChunkSize; }
  QString serviceRootURLString() const override;
  static QString serviceUploadRootURLString();
  GDataNamespaces standardServiceNamespaces() const override;
  HttpHeaders customAuthenticationRequestHeaders() const override;

  // URL builders.
  static QUrl youTubeUploadURLForUserID(const QString& userID);
  static QUrl youTubeURLForUserID(const QString& userID, const QString& userFeedID);
  static QUrl youTubeURLForFeedID(const QString& feedID);
  static QUrl youTubeURLForChannelsFeeds();
  static QUrl youTubeURLForChannelStandardFeedID(const QString& feedID);
  static QUrl youTubeActivityFeedURLForUserID(const QString& userID);
  // Reads the shared settings each time, so changing the settings affects URLs built later.
  static QString feedRoot();

  HFURLRequest::Ptr requestForURL(const QUrl& url, const QString& etag, const QString& httpMethod,
                                  const GDataServiceTicketPtr& ticket) override;
  GDataServiceTicketPtr fetchAuthenticatedObjectWithURL(const QUrl& url, std::optional<GDataClassId> objectClass,
                                                        const GDataObjectPtr& objectToPost, const QString& etag,
                                                        const QString& httpMethod, GDataServiceCallback callback,
                                                        bool asCompletion = true) override;

 protected:
  GDataServiceGoogleYouTube() = default;
  // The friend declaration lets the base factory call the protected constructor.
  friend class GDataServiceBase;

 private:
  // Stays empty until set. While empty, requestForURL adds no key header.
  QString developerKey_;
};

}  // namespace tessaly
