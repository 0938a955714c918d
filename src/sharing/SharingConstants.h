/*
 * Holds the fixed strings and numeric error codes shared by the request library, the multipart
 * form builder and the two uploaders. They are grouped by namespace: the error domain and its
 * codes, hrtext for error messages, hrform for the pieces of form bodies, upload for texts both
 * uploaders share, and youtube and facebook for each uploader's names, settings keys, field names
 * and texts. Each value is an inline const, so the program holds one copy of each string.
 */
#pragma once
// Fixed strings of the sharing subsystem: the request library's error domain,
// its error texts and the names it writes. Placeholders (%1, %2) are filled
// with QString::arg.

#include <QString>
#include <QStringList>

namespace tessaly {

// The request library's version, kept as one string.
inline const QString HRHTTPRequestVersion = QStringLiteral("v1.8.1-61 2011-09-19");

// Error domain of the request library, and its codes.
inline const QString NetworkRequestErrorDomain = QStringLiteral("HRHTTPRequestErrorDomain");
// Every member has an explicit value, so reordering or adding members leaves existing codes
// unchanged.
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
  // Each cause of a failed exchange has its own code (1 is left for a
  // connection lost mid-way and causes the transfer does not name).
  HRHostNotFoundErrorType = 12,
  HRCouldNotConnectErrorType = 13,
  HRSecureConnectionErrorType = 14,
  HRBadResponseErrorType = 15,
  HRResponseTooLargeErrorType = 16,
  HRRequestBodyReadErrorType = 17,
  HRUnsupportedContentEncodingErrorType = 18,
};

namespace hrtext {
// Carries no placeholder, unlike the server-naming messages that follow it.
inline const QString kConnectionFailure = QStringLiteral("A connection failure occurred");
// The causes of a failed exchange; %1 is the server's name, %2 the network
// layer's own words.
inline const QString kConnectionLost =
    QStringLiteral("A connection failure occurred: the connection to %1 was lost before the answer was complete (%2)");
// Takes the same two placeholders as kConnectionLost, but does not say the connection was lost.
inline const QString kConnectionFailureBecause = QStringLiteral("A connection failure occurred while talking to %1 (%2)");
inline const QString kHostNotFound =
    QStringLiteral("The server %1 could not be found; check the address and the internet connection (%2)");
inline const QString kCouldNotConnect = QStringLiteral(
    "Could not connect to %1; the server may be down, or a firewall or proxy may be blocking it (%2)");
inline const QString kSecureConnectionTo = QStringLiteral("A secure connection to %1 could not be made (%2)");
// Uses the same %1 and %2 as kSecureConnectionTo, and says specifically that the certificate was
// not trusted.
inline const QString kUntrustedServer =
    QStringLiteral("The identity of the server %1 could not be checked: its certificate is not one this computer trusts (%2)");
inline const QString kHeadTooLong = QStringLiteral("The answer from %1 could not be read: its header is too long (%2)");
inline const QString kBadResponse = QStringLiteral("The server %1 sent an answer that is not valid HTTP (%2)");
inline const QString kStalled = QStringLiteral("The request timed out: the server %1 stopped answering (%2)");
inline const QString kRequestBodyRead = QStringLiteral("The data to send to %1 could not be read (%2)");
// %1 is the server and %2 the content-encoding name. Unlike its neighbours, it adds no words from
// the network layer.
inline const QString kUnsupportedContentEncoding = QStringLiteral(
    "The server %1 sent its answer in the \"%2\" content encoding, which this program cannot read");
// %1 stands before the colon, ahead of the explanation.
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
// %1 is the source path and %2 the destination; the single-path texts around it take the path as
// %1.
inline const QString kFailedToMoveFile = QStringLiteral("Failed to move file from '%1' to '%2'");
inline const QString kFailedToDeleteFile = QStringLiteral("Failed to delete file at path '%1'");
inline const QString kFailedToWriteFile = QStringLiteral("Failed to write to file at path '%1'");
inline const QString kTooMuchRedirection = QStringLiteral("The request failed because it redirected too many times");

// %1 is the failure code.
inline const QString kDecompressionFailedWithCode = QStringLiteral("Decompression of data failed with code %1");
inline const QString kDecompressionTruncated = QStringLiteral("Decompression of data failed because the compressed data ends early");
inline const QString kDecompressionTrailingData =
    QStringLiteral("Decompression of data failed because the compressed data is followed by data that is not part of it");
// %1 is a byte limit. The texts after this one say whether the answer was kept in memory or
// written to a file. Their From forms take the server as %1, which moves the limit to %2.
inline const QString kDecompressionTooLarge = QStringLiteral("Decompression of data failed because the inflated data is larger than %1 bytes");
inline const QString kResponseTooLarge = QStringLiteral("The answer is larger than the %1 bytes kept in memory");
inline const QString kResponseTooLargeFrom =
    QStringLiteral("The answer from %1 is larger than the %2 bytes this request keeps in memory");
inline const QString kInflatedDownloadTooLarge =
    QStringLiteral("The answer is larger than the %1 bytes a download file may hold once inflated");
inline const QString kInflatedDownloadTooLargeFrom =
    QStringLiteral("The answer from %1 inflates to more than the %2 bytes this request writes to a file");
// In the file texts, %1 names the source and %2 the file being written.
inline const QString kDecompressionCreateFile = QStringLiteral("Decompression of %1 failed because we were to create a file at %2");
inline const QString kDecompressionNoSource = QStringLiteral("Decompression of %1 failed the file does not exist");
inline const QString kDecompressionRead = QStringLiteral("Decompression of %1 failed because we were unable to read from the source data file");
inline const QString kDecompressionWrite = QStringLiteral("Decompression of %1 failed because we were unable to write to the destination data file at %2");
// The compression texts match the decompression ones placeholder for placeholder.
inline const QString kCompressionFailedWithCode = QStringLiteral("Compression of data failed with code %1");
inline const QString kCompressionCreateFile = QStringLiteral("Compression of %1 failed because we were to create a file at %2");
inline const QString kCompressionNoSource = QStringLiteral("Compression of %1 failed the file does not exist");
inline const QString kCompressionRead = QStringLiteral("Compression of %1 failed because we were unable to read from the source data file");
inline const QString kCompressionWrite = QStringLiteral("Compression of %1 failed because we were unable to write to the destination data file at %2");

// These are the name and reason of the HRException that HRNetworkQueue::addOperation throws for
// any operation that is not an HRHTTPRequest.
inline const QString kInvalidRequestException = QStringLiteral("AttemptToAddInvalidRequest");
inline const QString kInvalidRequestReason =
    QStringLiteral("Attempted to add an object that was not an HRHTTPRequest to an HRNetworkQueue");
}  // namespace hrtext

// Multipart form bodies.
namespace hrform {
// %1 completes the boundary. Under the multipart format, the finished boundary must not occur
// inside any part's content.
inline const QString kBoundaryFormat = QStringLiteral("0xKhTmLbOuNdArY-%1");
// %1 is the charset name and %2 the boundary made from kBoundaryFormat.
inline const QString kMultipartContentType = QStringLiteral("multipart/form-data; charset=%1; boundary=%2");
inline const QString kURLEncodedContentType = QStringLiteral("application/x-www-form-urlencoded; charset=%1");
// A body with boundary B reads "--B\r\n", part 1, "\r\n--B\r\n", part 2, then "\r\n--B--\r\n". The
// CRLF that ends each part's content is the one that starts the next separator.
inline const QString kOpeningBoundary = QStringLiteral("--%1\r\n");
inline const QString kSeparator = QStringLiteral("\r\n--%1\r\n");
inline const QString kClosingBoundary = QStringLiteral("\r\n--%1--\r\n");
// %1 is the field name. The blank line ends the part's headers, so the value follows directly.
inline const QString kValueDisposition = QStringLiteral("Content-Disposition: form-data; name=\"%1\"\r\n\r\n");
// Ends with a single CRLF. kFileContentType then supplies the Content-Type line and the blank line
// after it.
inline const QString kFileDisposition = QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"%2\"\r\n");
inline const QString kFileContentType = QStringLiteral("Content-Type: %1\r\n\r\n");
// The generic binary media type.
inline const QString kDefaultContentType = QStringLiteral("application/octet-stream");
inline const QString kDefaultDataFileName = QStringLiteral("file");
}  // namespace hrform

// ---- The uploaders -----------------------------------------------------------------------------
namespace upload {
// Share options read by the uploaders ("ServiceName" is the model's kShareServiceName).
inline const QString kOptionTitle = QStringLiteral("Title");
inline const QString kOptionDescription = QStringLiteral("Description");
inline const QString kOptionPrivacy = QStringLiteral("Privacy");
inline const QString kServiceYouTube = QStringLiteral("YouTube");
inline const QString kServiceFacebook = QStringLiteral("Facebook");
inline const QString kApplicationName = QStringLiteral("Tessaly Vizarevodori");
// A sign-in or an upload that failed on the way to the service, in plain
// words (each a format filled with the service's name).
inline const QString kTextServiceUnreachable =
    QStringLiteral("%@ could not be reached. Check the internet connection, then share again.");
// A format with one %@ for the service. Its advice about date, time and intercepting networks
// follows from a failed certificate check.
inline const QString kTextServiceUntrusted = QStringLiteral(
    "The identity of the %@ server could not be checked: its certificate is not one this computer trusts. Check "
    "that this computer's date and time are right, and use another network if this one intercepts secure "
    "connections (some office, school and hotel networks do); then share again.");
inline const QString kTextServiceHeadTooLong = QStringLiteral(
    "The answer from %@ could not be read: its header was too long. A proxy on the way may have sent it (check the "
    "proxy settings); otherwise share again later.");
// The words above after a failed proxy script: the script's failure (which
// names it), then the words.
inline const QString kTextServiceWithoutProxyScript = QStringLiteral("%@, so the request went without a proxy. %@");
// A sign-in that did not give a token (each a format filled with the service's name).
inline const QString kTextSigninFailedTitle = QStringLiteral("Could not sign in to %@");
inline const QString kTextSigninNotCompleted =
    QStringLiteral("The sign-in to %@ did not complete. Share again to try once more.");
// Unlike kTextSigninNotCompleted, this text tells the user that trying again will not help.
inline const QString kTextSigninClientRefused = QStringLiteral(
    "%@ does not accept this application's sign-in, so trying again does not help. The details say what does.");
// A sign-out whose stored sign-in could not be removed (a format filled
// with the service's name, and the message also with why).
inline const QString kTextSignoutFailedTitle = QStringLiteral("Still signed in to %@");
inline const QString kTextSignoutFailed = QStringLiteral(
    "The sign-in to %@ kept on this computer could not be removed, so you are still signed in. %@ Unlock the "
    "desktop's keyring (its passwords and keys), then sign out again.");
// Default title and description (a format filled with the application's name).
inline const QString kDefaultVideoText = QStringLiteral("Video created with %@ for Mac");
}  // namespace upload

namespace youtube {
// The Secret Service item of the video service's OAuth 2.0 tokens.
inline const QString kKeychainItemName = QStringLiteral("Fenwarra");
inline const QString kUploadUser = QStringLiteral("default");
inline const QString kCategory = QStringLiteral("Entertainment");
// One comma-separated string, with its spacing kept as written.
inline const QString kKeywords = QStringLiteral("hd slideshow, photo movie,slideshow mac hd");
inline const QString kDefaultMIMEType = QStringLiteral("video/mp4");
inline const QString kAccessAction = QStringLiteral("list");
inline const QString kPermissionAllowed = QStringLiteral("allowed");
inline const QString kPermissionDenied = QStringLiteral("denied");
inline const QString kBannerImage = QStringLiteral("progress_youtube.png");
// Texts people see (passed through localized()).
inline const QString kTextWindowTitle = QStringLiteral("Uploading to YouTube");
inline const QString kTextStarting = QStringLiteral("Uploading to YouTube now, please waiting...");
// %.2f prints the percentage and %% a literal percent sign. The %@ text that follows sits on a
// line of its own, followed by a blank line.
inline const QString kTextProgress = QStringLiteral("Uploading video file to YouTube now.please wait...\n%.2f%%\n%@\n\n");
inline const QString kTextSuccess = QStringLiteral("Video file has been successfully uploaded to YouTube.");
// %@ follows the label and the colon.
inline const QString kTextError = QStringLiteral("Upload Error : %@");
// %@ names the movie file that could not be read.
inline const QString kTextNoMovie = QStringLiteral("The movie file %@ could not be read.");
}  // namespace youtube

namespace facebook {
// Settings (user defaults) of the social service; the defaults below apply
// when a key is absent. No secret lives here: the sign-in is an OAuth 2.0
// code flow with PKCE whose token stays in memory or the Secret Service.
inline const QString kDefaultsAppID = QStringLiteral("FacebookApplicationID");
// Each settings key has a fallback further down: kDefaultsAppID uses kAppID,
// kDefaultsAuthorizationURL uses kAuthorizationURL, and so on through kDefaultsGraphVideoURL and
// kGraphVideoURL.
inline const QString kDefaultsAuthorizationURL = QStringLiteral("FacebookAuthorizationURL");
inline const QString kDefaultsTokenURL = QStringLiteral("FacebookTokenURL");
inline const QString kDefaultsGraphURL = QStringLiteral("FacebookGraphURL");
inline const QString kDefaultsGraphVideoURL = QStringLiteral("FacebookGraphVideoURL");
// The fallback for kDefaultsAppID.
inline const QString kAppID = QStringLiteral("517390248861403");
inline const QString kAuthorizationURL = QStringLiteral("https://www.facebook.com/dialog/oauth");
inline const QString kTokenURL = QStringLiteral("https://graph.facebook.com/oauth/access_token");
// Both API base addresses end in a slash. Uploads have an address of their own, separate from the
// one used for other calls.
inline const QString kGraphURL = QStringLiteral("https://graph.facebook.com/");
inline const QString kGraphVideoURL = QStringLiteral("https://graph-video.facebook.com/");
// The Secret Service item of the access token.
inline const QString kKeychainItemName = QStringLiteral("Fenwarra Facebook");
inline const QString kServiceProvider = QStringLiteral("Facebook");

inline const QStringList kPermissions = {
    QStringLiteral("read_stream"),  QStringLiteral("publish_stream"), QStringLiteral("offline_access"),
    QStringLiteral("user_photos"),  QStringLiteral("user_videos"),    QStringLiteral("video_upload"),
    QStringLiteral("friends_photos")};
inline const QString kProfilePath = QStringLiteral("me");
// One comma-separated value. The first two fields are read back through kKeyVideoUploadLimits and
// kKeyVerified.
inline const QString kProfileFields = QStringLiteral("video_upload_limits,verified,name");
// %@ takes the access token, which travels in the query string.
inline const QString kUploadPath = QStringLiteral("/me/videos?access_token=%@");
// Answer keys of the sign-in object and of the profile.
inline const QString kKeyValid = QStringLiteral("valid");
inline const QString kKeyRequest = QStringLiteral("request");
inline const QString kKeyResult = QStringLiteral("result");
inline const QString kKeyError = QStringLiteral("error");
inline const QString kKeyMessage = QStringLiteral("message");
inline const QString kKeyFailureWords = QStringLiteral("words");
inline const QString kKeyVideoUploadLimits = QStringLiteral("video_upload_limits");
inline const QString kKeyVerified = QStringLiteral("verified");
// These keys sit inside the upload-limits object, next to each other.
inline const QString kKeyLimitSize = QStringLiteral("size");
inline const QString kKeyLimitLength = QStringLiteral("length");
// The form of the upload.
inline const QString kFieldContentType = QStringLiteral("contentType");
inline const QString kFieldTitle = QStringLiteral("title");
inline const QString kFieldDescription = QStringLiteral("description");
inline const QString kFieldPrivacy = QStringLiteral("privacy");
inline const QString kFieldSource = QStringLiteral("source");
// A QuickTime media type, with a file name whose extension matches it.
inline const QString kMovieContentType = QStringLiteral("video/quicktime");
inline const QString kMovieFileName = QStringLiteral("video.mov");
inline const QString kBannerImage = QStringLiteral("progress_facebook.png");
// Texts people see (passed through localized()).
inline const QString kTextWindowTitle = QStringLiteral("Upload to Facebook");
inline const QString kTextProgress = QStringLiteral("Uploading video file to Facebook now.please wait...\n%.2f%%\n%@\n\n");
inline const QString kTextSuccess = QStringLiteral("Video file has been successfully uploaded to Facebook.");
inline const QString kTextFailed = QStringLiteral("Upload Failed: %@");
// %.2f is filled twice in megabytes: first the movie's size, then the account's limit.
inline const QString kTextTooLarge =
    QStringLiteral("The movie is too large for Facebook: %.2f MB, and this account may upload at most %.2f MB.");
// %.0f prints whole seconds: the movie's length, then the limit.
inline const QString kTextTooLong =
    QStringLiteral("The movie is too long for Facebook: %.0f seconds, and this account may upload at most %.0f seconds.");
inline const QString kTextNotSecure = QStringLiteral("The upload address does not use a secure connection.");
// %@ takes the HTTP status as text rather than through a number format.
inline const QString kTextRefused = QStringLiteral("Facebook did not accept the video (HTTP status %@).");
inline const QString kTextNotSignedIn = QStringLiteral("You are not signed in to Facebook. Please share again to sign in.");
// %@ takes the reason the account could not be read.
inline const QString kTextProfileFailed = QStringLiteral("Could not read the Facebook account: %@");
}  // namespace facebook

}  // namespace tessaly
