#pragma once
// How a request and a queue talk to their owners.
//
// An owner is any QObject. What it answers is decided the way a message is
// either understood or not: a delegate call (an HRSelector) names a member
// function of some class, and it reaches the owner only when the owner is an
// object of that class. The request's default calls name the members of the
// interfaces below, so an owner answers them by implementing the interface.
// Every call reaches the owner on the main thread. Owners are not kept alive
// by the request: one that is destroyed simply gets nothing more.

#include "platform/http/HttpHeaders.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace tessaly {

class HRHTTPRequest;
class HRNetworkQueue;

template <class... Args>
class HRSelector {
 public:
  HRSelector() = default;
  template <class T>
  HRSelector(void (T::*method)(Args...))  // NOLINT: implicit, like naming a selector
      : responds_([](QObject* o) { return dynamic_cast<T*>(o) != nullptr; }),
        call_([method](QObject* o, Args... args) {
          if (auto* t = dynamic_cast<T*>(o)) (t->*method)(args...);
        }) {}

  explicit operator bool() const { return static_cast<bool>(call_); }
  bool respondsTo(QObject* target) const { return target && responds_ && responds_(target); }
  // Calls the member on target when target answers it; returns whether it did.
  bool invoke(QObject* target, Args... args) const {
    if (!respondsTo(target)) return false;
    call_(target, args...);
    return true;
  }

 private:
  std::function<bool(QObject*)> responds_;
  std::function<void(QObject*, Args...)> call_;
};

using HRRequestSelector = HRSelector<HRHTTPRequest*>;
using HRHeadersSelector = HRSelector<HRHTTPRequest*, const HttpHeaders&>;
using HRRedirectSelector = HRSelector<HRHTTPRequest*, const QUrl&>;
using HRDataSelector = HRSelector<HRHTTPRequest*, const QByteArray&>;
using HRQueueSelector = HRSelector<HRNetworkQueue*>;

// The request's usual reports. Each has an empty default, so an owner
// implements only what it needs.
class HRHTTPRequestDelegate {
 public:
  virtual ~HRHTTPRequestDelegate() = default;
  virtual void requestStarted(HRHTTPRequest*) {}
  virtual void requestDidReceiveResponseHeaders(HRHTTPRequest*, const HttpHeaders&) {}
  virtual void requestRedirected(HRHTTPRequest*) {}
  virtual void requestFinished(HRHTTPRequest*) {}
  virtual void requestFailed(HRHTTPRequest*) {}
};

// An owner that implements this is asked before each redirect; the request
// waits until the owner calls redirectToURL().
class HRRedirectDelegate {
 public:
  virtual ~HRRedirectDelegate() = default;
  virtual void requestWillRedirectToURL(HRHTTPRequest*, const QUrl& newURL) = 0;
};

// An owner that implements this receives the body as it arrives; the request
// then keeps none of it.
class HRDataReceiveDelegate {
 public:
  virtual ~HRDataReceiveDelegate() = default;
  virtual void requestDidReceiveData(HRHTTPRequest*, const QByteArray& data) = 0;
};

// Owners that supply credentials: they set them on the request and call
// retryUsingSuppliedCredentials(), or call cancelAuthentication().
class HRAuthenticationDelegate {
 public:
  virtual ~HRAuthenticationDelegate() = default;
  virtual void authenticationNeededForRequest(HRHTTPRequest*) = 0;
};
class HRProxyAuthenticationDelegate {
 public:
  virtual ~HRProxyAuthenticationDelegate() = default;
  virtual void proxyAuthenticationNeededForRequest(HRHTTPRequest*) = 0;
};

// Progress indicators and byte counters. Amounts are signed: a restarted
// request takes back what it counted before.
class HRProgressDelegate {
 public:
  virtual ~HRProgressDelegate() = default;
  virtual void setProgress(float fraction) { (void)fraction; }
  virtual void setMaxValue(double value) { (void)value; }
  virtual void requestDidSendBytes(HRHTTPRequest*, long long bytes) { (void)bytes; }
  virtual void requestDidReceiveBytes(HRHTTPRequest*, long long bytes) { (void)bytes; }
  virtual void requestIncrementUploadSizeBy(HRHTTPRequest*, long long amount) { (void)amount; }
  virtual void requestIncrementDownloadSizeBy(HRHTTPRequest*, long long amount) { (void)amount; }
};

}  // namespace tessaly
