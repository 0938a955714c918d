// The request's side of the download cache.

#include "sharing/HRHTTPRequest.h"

#include "sharing/HRHTTPRequestPrivate.h"

namespace tessaly {

namespace hrdetail {
void clearDefaultCacheSessionStore() {}
}  // namespace hrdetail

bool HRHTTPRequest::answerFromCacheIfPossible() { return false; }
bool HRHTTPRequest::answerFromCacheAfterHeaders() { return false; }
void HRHTTPRequest::useDataFromCache() {}
void HRHTTPRequest::storeInCache() {}
bool HRHTTPRequest::fallBackToCache() { return false; }

QDateTime HRHTTPRequest::expiryDateForRequest(const HRHTTPRequest&, double) { return {}; }
QDateTime HRHTTPRequest::dateFromRFC1123String(const QString&) { return {}; }
void HRHTTPRequest::setCachedResponse(int, const HttpHeaders&) {}

}  // namespace tessaly
