#pragma once
// Names and codes of the HTTP fetcher family: error domains and codes, the
// user-information keys of their errors and the notifications they post.

#include <QString>

namespace tessaly {

// Errors of the fetcher itself.
inline const QString kHFHTTPFetcherErrorDomain = QStringLiteral("org.tessaly.HTTPFetcher");
// Failed answers: the code is the HTTP status.
inline const QString kHFHTTPFetcherStatusDomain = QStringLiteral("org.tessaly.HTTPStatus");

enum {
  kHFHTTPFetcherErrorDownloadFailed = -1,         // the fetch cannot begin
  kHFHTTPFetcherErrorAuthenticationChallengeFailed = -2,
  kHFHTTPFetcherErrorChunkUploadFailed = -3,      // a chunk fetch of an upload could not begin
  kHFHTTPFetcherErrorFileHandleException = -4,    // status domain: writing the download file failed
  kHFHTTPFetcherErrorUploadFileReadFailed = -5,   // the upload file could not be read
  kHFHTTPFetcherErrorUploadStalled = -6,          // the server kept answering 308 without taking data
  kHFHTTPFetcherStatusNotModified = 304,
  kHFHTTPFetcherStatusResumeIncomplete = 308,
  kHFHTTPFetcherStatusNoLocation = 501,
};

// User-information key under which the body of a failed answer travels.
inline const QString kHFHTTPFetcherStatusDataKey = QStringLiteral("data");
// User-information key of error -2: the challenge's scheme and realm.
inline const QString kHFHTTPFetcherErrorChallengeKey = QStringLiteral("challenge");

// Notifications posted by every fetcher (sender: the fetcher).
inline const QString kHFHTTPFetcherStartedNotification = QStringLiteral("kHFHTTPFetcherStartedNotification");
inline const QString kHFHTTPFetcherStoppedNotification = QStringLiteral("kHFHTTPFetcherStoppedNotification");
inline const QString kHFHTTPFetcherRetryDelayStartedNotification =
    QStringLiteral("kHFHTTPFetcherRetryDelayStartedNotification");
inline const QString kHFHTTPFetcherRetryDelayStoppedNotification =
    QStringLiteral("kHFHTTPFetcherRetryDelayStoppedNotification");

// Cookie storage methods of a fetcher.
enum HFHTTPFetcherCookieStorageMethod {
  kHFHTTPFetcherCookieStorageMethodStatic = 0,
  kHFHTTPFetcherCookieStorageMethodFetchHistory = 1,
  kHFHTTPFetcherCookieStorageMethodSystemDefault = 2,
  kHFHTTPFetcherCookieStorageMethodNone = 3,
};

}  // namespace tessaly
