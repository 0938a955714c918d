#pragma once
// An HTTP authentication challenge (a 401 from a server or a 407 from a
// proxy) and the answers to it. Basic and Digest (MD5, MD5-sess, SHA-256;
// qop "auth") answers are computed here as header values; NTLM needs several
// messages on one connection and is left to the transfer itself (see
// HttpTransferRequest::ntlm), which this object sets up.
//
// An object remembers whether credentials were applied: a later challenge of
// the same kind means they were refused (isValid() turns false with
// failure() == BadCredentials), except a Digest challenge marked stale, which
// only asks for a fresh nonce.

#include "platform/http/HttpHeaders.h"
#include "platform/http/HttpTransfer.h"

#include <QString>
#include <QUrl>

#include <memory>

namespace tessaly {

class HttpAuthentication {
 public:
  enum class Failure { None, NoKnownScheme, BadCredentials };

  // Reads the "WWW-Authenticate" (or, for a proxy, "Proxy-Authenticate")
  // fields and keeps the strongest scheme offered: NTLM, then Digest, then
  // Basic. nullptr when none of them is offered.
  static std::shared_ptr<HttpAuthentication> fromResponse(const HttpHeaders& headers, bool forProxy);

  QString scheme() const { return scheme_; }  // "Basic", "Digest" or "NTLM"
  QString realm() const { return realm_; }
  bool forProxy() const { return forProxy_; }
  bool isValid() const { return failure_ == Failure::None; }
  Failure failure() const { return failure_; }
  bool requiresAccountDomain() const { return scheme_ == QLatin1String("NTLM"); }
  bool requiresUserNameAndPassword() const { return true; }
  bool appliedCredentials() const { return applied_; }

  // A new challenge for the same request after credentials were applied.
  void updateFromResponse(const HttpHeaders& headers);

  // Puts the answer into the message: an "Authorization" (or
  // "Proxy-Authorization") header for Basic and Digest; for NTLM the
  // credentials the transfer will use (see applyToTransfer). False when the
  // answer cannot be made (no user name, an unusable challenge).
  bool apply(const QString& user, const QString& password, const QString& domain, const QString& method,
             const QUrl& url, HttpHeaders& headers);
  // Hands NTLM credentials to a transfer; nothing for other schemes.
  void applyToTransfer(HttpTransferRequest& request, bool proxy) const;

  // "Basic " + Base64("user:password") in UTF-8.
  static QString basicHeaderValue(const QString& user, const QString& password);

 private:
  static QMap<QString, QString> parseParameters(const QString& text);

  QString scheme_;
  QString realm_;
  bool forProxy_ = false;
  Failure failure_ = Failure::None;
  bool applied_ = false;
  // Digest.
  QString nonce_, opaque_, algorithm_, qop_;
  int nonceCount_ = 0;
  // NTLM.
  HttpNtlmCredentials ntlm_;
};

}  // namespace tessaly
