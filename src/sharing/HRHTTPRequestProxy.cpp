// Proxies: set by hand, read from the system settings, or chosen by a proxy
// auto-configuration (PAC) script fetched over http(s) or read from a file.
// Scripts are had and run by the platform's proxy choice (ProxyChoice), the
// same road the GData fetchers take: fetched within an overall deadline, read
// only from a regular file, and run on the proxy code's own threads, each in
// a confined helper process of its own (PacScript).

#include "sharing/HRHTTPRequest.h"

#include "platform/http/ProxyChoice.h"
#include "platform/http/SystemProxy.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/SharingConstants.h"

namespace tessaly {

bool HRHTTPRequest::configureProxies() {
  if (!proxyHost_.isEmpty() || proxyPort_ != 0) return true;
  if (!PACurl_.isEmpty()) {
    fetchPACFile();
    return false;
  }
  const auto proxies = SystemProxy::proxiesForURL(url_);
  if (!proxies) {
    destroyReadStream();
    failWithError(makeError(HRInternalErrorWhileBuildingRequestType, hrtext::kNoProxyInformation));
    return false;
  }
  if (!proxies->isEmpty() && proxies->first().type == ProxyEntry::Type::AutoConfiguration) {
    PACurl_ = proxies->first().autoConfigurationURL;
    fetchPACFile();
    return false;
  }
  usePACAnswer(ProxyChoice::firstProxy(*proxies));
  // The settings' own proxy: what they keep for it answers its challenge.
  if (proxyType_ == QLatin1String("HTTP")) settingsProxy_ = ProxyChoice::firstProxy(*proxies);
  return true;
}

void HRHTTPRequest::usePACAnswer(const ProxyEntry& entry) {
  settingsProxy_ = ProxyEntry{};
  proxyHost_.clear();
  proxyPort_ = 0;
  proxyType_.clear();
  switch (entry.type) {
    case ProxyEntry::Type::Http: proxyType_ = QStringLiteral("HTTP"); break;
    case ProxyEntry::Type::Socks4: proxyType_ = QStringLiteral("SOCKS4"); break;
    case ProxyEntry::Type::Socks5: proxyType_ = QStringLiteral("SOCKS"); break;
    default: return;  // a direct connection
  }
  proxyHost_ = entry.host;
  proxyPort_ = entry.port;
}

void HRHTTPRequest::fetchPACFile() {
  std::weak_ptr<HRHTTPRequest> weak = self();
  proxyScriptFailure_.clear();
  // The answer comes on the network thread, where this request lives. A
  // script that cannot be had, or fails, leaves the request without a proxy;
  // why is kept for the words of a failure that may follow.
  proxyChoice_ = ProxyChoice::askScript(PACurl_, url_, timeOutSeconds_, [weak](const ProxyChoice::Answer& answer) {
    auto s = weak.lock();
    if (!s) return;
    std::unique_lock lock(s->cancelledLock_);
    s->proxyChoice_.reset();
    if (s->cancelled_) return;
    s->proxyScriptFailure_ = answer.scriptFailure;
    s->usePACAnswer(answer.proxy);
    s->startRequest();
  });
}

void HRHTTPRequest::cancelProxyLookups() {
  if (auto choice = std::move(proxyChoice_)) choice->cancel();
}

}  // namespace tessaly
