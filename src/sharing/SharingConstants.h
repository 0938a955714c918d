#pragma once
// Fixed strings of the sharing subsystem: the request library's error domain,
// its error texts and the names it writes. Placeholders (%1, %2) are filled
// with QString::arg.

#include <QString>

namespace tessaly {

inline const QString HRHTTPRequestVersion = QStringLiteral("v1.8.1-61 2011-09-19");

// Error domain of the request library, and its codes.
inline const QString NetworkRequestErrorDomain = QStringLiteral("HRHTTPRequestErrorDomain");
enum HRNetworkErrorType {
  HRConnectionFailureErrorType = 1,
  HRRequestTimedOutErrorType = 2,
  HRAuthenticationErrorType = 3,
  HRRequestCancelledErrorType = 4,
  HRUnableToCreateRequestErrorType = 5,
  HRInternalErrorWhileBuildingRequestType = 6,
  HRInternalErrorWhileApplyingCredentialsType = 7,
  HRFileManagementError = 8,
  HRTooMuchRedirectionErrorType = 9,
  HRUnhandledExceptionError = 10,
  HRCompressionError = 11,
};

namespace hrtext {
inline const QString kConnectionFailure = QStringLiteral("A connection failure occurred");
inline const QString kSSLProblem = QStringLiteral(
    "%1: SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong date)");
inline const QString kTimedOut = QStringLiteral("The request timed out");
inline const QString kAuthenticationNeeded = QStringLiteral("Authentication needed");
inline const QString kCancelled = QStringLiteral("The request was cancelled");
inline const QString kUnableToCreateRequest = QStringLiteral("Unable to create request (bad url?)");
inline const QString kUnableToCreateReadStream = QStringLiteral("Unable to create read stream");
inline const QString kUnableToStartConnection = QStringLiteral("Unable to start HTTP connection");
inline const QString kNoFileExists = QStringLiteral("No file exists at %1");
inline const QString kNoProxyInformation = QStringLiteral("Unable to obtain information on proxy servers needed for request");
inline const QString kNoAuthenticationObject = QStringLiteral("Failed to get authentication object from response headers");
inline const QString kFailedToApplyCredentials = QStringLiteral("Failed to apply credentials to request");
inline const QString kFailedToApplyProxyCredentials = QStringLiteral("Failed to apply proxy credentials to request");
inline const QString kFailedToGetAttributes = QStringLiteral("Failed to get attributes for file at path '%1'");
inline const QString kFailedToMoveFile = QStringLiteral("Failed to move file from '%1' to '%2'");
inline const QString kFailedToDeleteFile = QStringLiteral("Failed to delete file at path '%1'");
inline const QString kFailedToWriteFile = QStringLiteral("Failed to write to file at path '%1'");
inline const QString kTooMuchRedirection = QStringLiteral("The request failed because it redirected too many times");

inline const QString kDecompressionFailedWithCode = QStringLiteral("Decompression of data failed with code %1");
inline const QString kDecompressionCreateFile = QStringLiteral("Decompression of %1 failed because we were to create a file at %2");
inline const QString kDecompressionNoSource = QStringLiteral("Decompression of %1 failed the file does not exist");
inline const QString kDecompressionRead = QStringLiteral("Decompression of %1 failed because we were unable to read from the source data file");
inline const QString kDecompressionWrite = QStringLiteral("Decompression of %1 failed because we were unable to write to the destination data file at %2");
inline const QString kCompressionFailedWithCode = QStringLiteral("Compression of data failed with code %1");
inline const QString kCompressionCreateFile = QStringLiteral("Compression of %1 failed because we were to create a file at %2");
inline const QString kCompressionNoSource = QStringLiteral("Compression of %1 failed the file does not exist");
inline const QString kCompressionRead = QStringLiteral("Compression of %1 failed because we were unable to read from the source data file");
inline const QString kCompressionWrite = QStringLiteral("Compression of %1 failed because we were unable to write to the destination data file at %2");

inline const QString kInvalidRequestException = QStringLiteral("AttemptToAddInvalidRequest");
inline const QString kInvalidRequestReason =
    QStringLiteral("Attempted to add an object that was not an HRHTTPRequest to an HRNetworkQueue");
}  // namespace hrtext

// Multipart form bodies.
namespace hrform {
inline const QString kBoundaryFormat = QStringLiteral("0xKhTmLbOuNdArY-%1");
inline const QString kMultipartContentType = QStringLiteral("multipart/form-data; charset=%1; boundary=%2");
inline const QString kURLEncodedContentType = QStringLiteral("application/x-www-form-urlencoded; charset=%1");
inline const QString kOpeningBoundary = QStringLiteral("--%1\r\n");
inline const QString kSeparator = QStringLiteral("\r\n--%1\r\n");
inline const QString kClosingBoundary = QStringLiteral("\r\n--%1--\r\n");
inline const QString kValueDisposition = QStringLiteral("Content-Disposition: form-data; name=\"%1\"\r\n\r\n");
inline const QString kFileDisposition = QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"%2\"\r\n");
inline const QString kFileContentType = QStringLiteral("Content-Type: %1\r\n\r\n");
inline const QString kDefaultContentType = QStringLiteral("application/octet-stream");
inline const QString kDefaultDataFileName = QStringLiteral("file");
}  // namespace hrform

}  // namespace tessaly
