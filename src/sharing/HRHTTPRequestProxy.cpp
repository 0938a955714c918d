// Proxies: set by hand, read from the system settings, or chosen by a proxy
// auto-configuration (PAC) script fetched over http(s) or read from a file.
// Scripts are evaluated off the network thread, each in a confined helper
// process of its own (PacScript).

#include "sharing/HRHTTPRequest.h"

#include "platform/Dispatch.h"
#include "platform/http/NetworkThread.h"
#include "platform/http/PacScript.h"
#include "platform/http/SystemProxy.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/HROperationQueue.h"
#include "sharing/SharingConstants.h"

#include <QFile>
#include <QStringDecoder>

namespace tessaly {

namespace {

void changeSharedQueueLimit(int by) {
  std::lock_guard lock(hrdetail::globals().connectionsLock);
  auto queue = HRHTTPRequest::sharedQueue();
  queue->setMaxConcurrentOperationCount(queue->maxConcurrentOperationCount() + by);
}

QString decodeScript(const QByteArray& data) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(data);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(data);
}

}  // namespace

bool HRHTTPRequest::configureProxies() {
  if (isPACFileRequest_ || !proxyHost_.isEmpty() || proxyPort_ != 0) return true;
  if (!PACurl_.isEmpty()) {
    fetchPACFile();
    return false;
  }
  const auto proxies = SystemProxy::proxiesForURL(url_);
  if (proxies && !proxies->isEmpty() && proxies->first().type == ProxyEntry::Type::AutoConfiguration) {
    PACurl_ = proxies->first().autoConfigurationURL;
    fetchPACFile();
    return false;
  }
  if (!proxies) {
    destroyReadStream();
    failWithError(makeError(HRInternalErrorWhileBuildingRequestType, hrtext::kNoProxyInformation));
    return false;
  }
  usePACAnswer(*proxies);
  return true;
}

void HRHTTPRequest::usePACAnswer(const QList<ProxyEntry>& entries) {
  proxyHost_.clear();
  proxyPort_ = 0;
  proxyType_.clear();
  if (entries.isEmpty()) return;
  const ProxyEntry& e = entries.first();
  switch (e.type) {
    case ProxyEntry::Type::Http: proxyType_ = QStringLiteral("HTTP"); break;
    case ProxyEntry::Type::Socks4: proxyType_ = QStringLiteral("SOCKS4"); break;
    case ProxyEntry::Type::Socks5: proxyType_ = QStringLiteral("SOCKS"); break;
    default: return;  // a direct connection
  }
  proxyHost_ = e.host;
  proxyPort_ = e.port;
}

void HRHTTPRequest::fetchPACFile() {
  auto token = std::make_shared<std::atomic<bool>>(false);
  pacLookupCancelled_ = token;
  std::weak_ptr<HRHTTPRequest> weak = self();

  if (PACurl_.isLocalFile()) {
    // Read off this thread; a read that does not end within the time-out
    // is abandoned and the request goes out without a proxy.
    const QString path = PACurl_.toLocalFile();
    pacReadTimer_ = NetworkThread::shared().addTimer(timeOutSeconds_, false, [weak, token] {
      if (token->exchange(true)) return;
      if (auto s = weak.lock()) {
        s->pacReadTimer_ = 0;
        s->startRequest();
      }
    });
    Dispatch::asyncGlobal([path, weak, token] {
      QFile file(path);
      QByteArray data;
      bool ok = false;
      if (file.open(QIODevice::ReadOnly)) {
        data = file.read(PacScript::kMaxScriptBytes + 1);
        ok = data.size() <= PacScript::kMaxScriptBytes;
      }
      NetworkThread::shared().post([weak, token, data, ok] {
        if (token->exchange(true)) return;
        auto s = weak.lock();
        if (!s) return;
        std::unique_lock lock(s->cancelledLock_);
        if (s->pacReadTimer_) NetworkThread::shared().removeTimer(s->pacReadTimer_);
        s->pacReadTimer_ = 0;
        if (ok)
          s->runPACScript(decodeScript(data));
        else
          s->startRequest();
      });
    });
    return;
  }

  const QString scheme = PACurl_.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
    startRequest();
    return;
  }
  Ptr pac(new HRHTTPRequest(PACurl_));
  pac->isPACFileRequest_ = true;
  pac->timeOutSeconds_ = timeOutSeconds_;
  pac->maxResponseDataSize_ = PacScript::kMaxScriptBytes;
  pac->setQueuePriority(4);
  pac->pacFinished_ = [weak, token](HRHTTPRequest* fetched) {
    const QString text = fetched->error() ? QString() : fetched->responseString();
    // Continue outside the fetch's own reporting.
    NetworkThread::shared().post([weak, token, text] {
      if (token->exchange(true)) return;
      changeSharedQueueLimit(-1);
      auto s = weak.lock();
      if (!s) return;
      std::unique_lock lock(s->cancelledLock_);
      s->PACFileRequest_.reset();
      if (text.isEmpty())
        s->startRequest();
      else
        s->runPACScript(text);
    });
  };
  PACFileRequest_ = pac;
  // The fetch may need a place in the shared queue that this request holds.
  changeSharedQueueLimit(+1);
  sharedQueue()->addOperation(pac);
}

void HRHTTPRequest::runPACScript(const QString& script) {
  auto token = std::make_shared<std::atomic<bool>>(false);
  pacLookupCancelled_ = token;
  std::weak_ptr<HRHTTPRequest> weak = self();
  const QUrl url = url_;
  // The run ends by its own deadlines (its helper's start, then the
  // script's time); should its answer still not come back, the request goes
  // out without a proxy.
  constexpr double kGiveUpSeconds = (PacScript::kStartBoundMs + PacScript::kDefaultTimeLimitMs) / 1000.0 + 2.0;
  pacReadTimer_ = NetworkThread::shared().addTimer(kGiveUpSeconds, false, [weak, token] {
    if (token->exchange(true)) return;
    if (auto s = weak.lock()) {
      s->pacReadTimer_ = 0;
      s->usePACAnswer({});
      s->startRequest();
    }
  });
  Dispatch::asyncGlobal([script, url, weak, token] {
    const auto answer = PacScript::findProxyForURL(script, url);
    const QList<ProxyEntry> entries = answer ? PacScript::parseAnswer(*answer) : QList<ProxyEntry>{};
    NetworkThread::shared().post([weak, token, entries] {
      if (token->exchange(true)) return;
      auto s = weak.lock();
      if (!s) return;
      std::unique_lock lock(s->cancelledLock_);
      if (s->pacReadTimer_) NetworkThread::shared().removeTimer(s->pacReadTimer_);
      s->pacReadTimer_ = 0;
      s->usePACAnswer(entries);
      s->startRequest();
    });
  });
}

void HRHTTPRequest::cancelProxyLookups() {
  if (pacLookupCancelled_ && !pacLookupCancelled_->exchange(true)) {
    if (PACFileRequest_) changeSharedQueueLimit(-1);
  }
  if (pacReadTimer_) {
    NetworkThread::shared().removeTimer(pacReadTimer_);
    pacReadTimer_ = 0;
  }
  if (PACFileRequest_) {
    Ptr pac = std::move(PACFileRequest_);
    pac->cancel();
  }
}

}  // namespace tessaly
