// Proxies: set by hand, from the system settings, or from a PAC script.

#include "sharing/HRHTTPRequest.h"

namespace tessaly {

bool HRHTTPRequest::configureProxies() { return true; }

void HRHTTPRequest::cancelProxyLookups() {}

}  // namespace tessaly
