/*
 * Runs the service's feed, entry, delete and batch operations by sending each through
 * fetchAuthenticatedObjectWithURL. That method wraps the operation as a repeatable invocation and
 * either runs it at once or parks it in waiting_ until a ClientLogin token arrives. While one
 * authentication fetcher is pending, later operations join waiting_ rather than starting another.
 * authFetcherFinished drains the list, giving each ticket the token and rerunning its invocation,
 * or it reports one error to all of them. requestForURL puts the chosen token in the Authorization
 * header, and objectFetcherFinished turns a 401 or 403 into a second sign-in when the service's
 * credential date still matches the ticket's.
 */
#include "gdata/networking/GDataServiceGoogle.h"

#include "gdata/base/GDataUtilities.h"
#include "gdata/networking/GDataAuthenticationFetcher.h"
#include "gdata/networking/GDataServiceSettings.h"

#include <QDebug>

namespace tessaly {

namespace {

// Used when authenticationFetcher answers null; the error has code -1 in the service error domain.
ErrorPtr cannotCreateAuthFetcherError() {
  QVariantMap info;
  info.insert(kGDataErrorMessageKey, QStringLiteral("empty username/password"));
  return std::make_shared<const Error>(kGDataServiceErrorDomain, -1, info);
}

// Fails an operation without an object, calling the delegate slot first and then the completion
// slot; either slot may be empty.
void report(const GDataServiceCallback& delegate, const GDataServiceCallback& completion,
            const GDataServiceTicketPtr& ticket, const ErrorPtr& error) {
  if (delegate) delegate(ticket, nullptr, error);
  if (completion) completion(ticket, nullptr, error);
}

}  // namespace

// Callers below cast this ticket to GDataServiceTicket with static_pointer_cast, without checking
// its type.
GDataServiceTicketPtr GDataServiceGoogle::makeTicket() {
  return GDataServiceTicket::ticketForService(shared_from_this());
}

GDataNamespaces GDataServiceGoogle::standardServiceNamespaces() const { return GDataEntryBase::baseGDataNamespaces(); }

void GDataServiceGoogle::addNamespacesIfNoneToObject(const GDataObjectPtr& object) const {
  // Namespaces the caller has already set are kept, and a null object is ignored.
  if (object && object->namespaces().isEmpty()) object->setNamespaces(standardServiceNamespaces());
}

// ---- operations

GDataServiceTicketPtr GDataServiceGoogle::fetchFeedWithURL(const QUrl& url, std::optional<GDataClassId> feedClass,
                                                           const QString& etag, GDataServiceCallback callback) {
  // There is no object to post and the method is empty; the callback fills the completion slot
  // because asCompletion defaults to true.
  return fetchAuthenticatedObjectWithURL(url, feedClass, nullptr, etag, {}, std::move(callback));
}

GDataServiceTicketPtr GDataServiceGoogle::fetchEntryWithURL(const QUrl& url, std::optional<GDataClassId> entryClass,
                                                            const QString& etag, GDataServiceCallback callback) {
  return fetchAuthenticatedObjectWithURL(url, entryClass, nullptr, etag, {}, std::move(callback));
}

GDataServiceTicketPtr GDataServiceGoogle::fetchEntryByInsertingEntry(const GDataEntryBase::Ptr& entry,
                                                                     const QUrl& feedURL, GDataServiceCallback callback) {
  // The entry must not be null, since it is dereferenced here. Its own class id and ETag go with
  // the request.
  addNamespacesIfNoneToObject(entry);
  return fetchAuthenticatedObjectWithURL(feedURL, entry->classId(), entry, entry->ETag(), QStringLiteral("POST"),
                                         std::move(callback));
}

GDataServiceTicketPtr GDataServiceGoogle::fetchEntryByUpdatingEntry(const GDataEntryBase::Ptr& entry,
                                                                    const QUrl& entryURL, GDataServiceCallback callback) {
  addNamespacesIfNoneToObject(entry);
  // An entry with a field selection is sent as a PATCH, and any other entry as a full PUT.
  const bool partial = !entry->fieldSelection().isEmpty();
  // A full replacement of an entry that ignores unknown elements is only warned about, not
  // refused.
  if (!partial && entry->shouldIgnoreUnknowns()) qWarning("unsafe update of %s", qPrintable(entry->description()));
  return fetchAuthenticatedObjectWithURL(entryURL, entry->classId(), entry, entry->ETag(),
                                         partial ? QStringLiteral("PATCH") : QStringLiteral("PUT"), std::move(callback));
}

GDataServiceTicketPtr GDataServiceGoogle::fetchEntryByUpdatingEntry(const GDataEntryBase::Ptr& entry,
                                                                    GDataServiceCallback callback) {
  const GDataLink::Ptr edit = entry->editLink();
  // With no edit link, an empty QUrl is passed on unchanged.
  return fetchEntryByUpdatingEntry(entry, edit ? QUrl(edit->href()) : QUrl(), std::move(callback));
}

GDataServiceTicketPtr GDataServiceGoogle::deleteEntry(const GDataEntryBase::Ptr& entry, GDataServiceCallback callback) {
  const GDataLink::Ptr edit = entry->editLink();
  // Without an edit link the answer is null and the callback is never called.
  if (!edit) {
    qWarning("deleting uneditable entry: %s", qPrintable(entry->description()));
    return nullptr;
  }
  auto ticket = fetchAuthenticatedObjectWithURL(QUrl(edit->href()), std::nullopt, nullptr, entry->ETag(),
                                                QStringLiteral("DELETE"), std::move(callback));
  // The entry is attached after the call, so the ticket carries it even though no body is posted.
  if (ticket) ticket->setPostedObject(entry);
  return ticket;
}

GDataServiceTicketPtr GDataServiceGoogle::deleteResourceURL(const QUrl& url, const QString& etag,
                                                            GDataServiceCallback callback) {
  // An empty URL answers null without calling the callback.
  if (url.isEmpty()) {
    qWarning("deleting unspecified resource");
    return nullptr;
  }
  return fetchAuthenticatedObjectWithURL(url, std::nullopt, nullptr, etag, QStringLiteral("DELETE"), std::move(callback));
}

GDataServiceTicketPtr GDataServiceGoogle::fetchFeedWithBatchFeed(const GDataFeedBase::Ptr& batchFeed, const QUrl& batchURL,
                                                                 GDataServiceCallback callback) {
  // Only the prefix is compared; the namespace URI is not checked.
  auto hasPrefix = [&](const QString& prefix) {
    for (const auto& [p, uri] : batchFeed->namespaces())
      if (p == prefix) return true;
    return false;
  };
  // Each namespace set is added only when its prefix is missing, so namespaces that are already
  // present are not duplicated.
  if (!hasPrefix(QStringLiteral("gd"))) batchFeed->addNamespaces(GDataEntryBase::baseGDataNamespaces());
  if (!hasPrefix(QStringLiteral("batch"))) batchFeed->addNamespaces(GDataEntryBase::batchNamespaces());
  auto ticket = fetchAuthenticatedObjectWithURL(batchURL, batchFeed->classId(), batchFeed, {}, QStringLiteral("POST"),
                                                std::move(callback));
  // Unknown elements are kept when this batch's answer feed is read.
  if (ticket) ticket->setShouldFeedsIgnoreUnknowns(false);
  return ticket;
}

GDataServiceTicketPtr GDataServiceGoogle::fetchAuthenticatedObjectWithURL(
    const QUrl& url, std::optional<GDataClassId> objectClass, const GDataObjectPtr& objectToPost, const QString& etag,
    const QString& httpMethod, GDataServiceCallback callback, bool asCompletion) {
  // The ticket is made first so it can be returned even when the operation is deferred.
  auto ticket = std::static_pointer_cast<GDataServiceTicket>(makeTicket());
  if (objectToPost) ticket->setPostedObject(objectToPost);
  // Exactly one of the two slots holds the callback; the other stays null.
  GDataServiceCallback delegate = asCompletion ? nullptr : callback;
  GDataServiceCallback completion = asCompletion ? callback : nullptr;

  // The operation as a repeatable call: a refusal may run it again once a new
  // token is in. It refers to itself weakly, so it frees itself when done.
  auto invocation = std::make_shared<RetryInvocation>();
  // The closure holds itself only weakly, which avoids a reference cycle. The `run` wrapper below
  // holds the strong reference.
  std::weak_ptr<RetryInvocation> weakInvocation = invocation;
  // A weak service reference means a parked invocation does not keep the service alive; once the
  // service is gone, the invocation answers null.
  std::weak_ptr<GDataServiceBase> weakSelf = shared_from_this();
  *invocation = [weakSelf, weakInvocation, url, objectClass, objectToPost, etag, httpMethod, delegate, completion,
                 ticket]() -> GDataServiceTicketPtr {
    auto self = weakSelf.lock();
    if (!self) return nullptr;
    RetryInvocation retry;
    // A retry is supplied only for accounts with a user name, and only while the invocation itself
    // still exists.
    if (!self->username().isEmpty())
      if (auto again = weakInvocation.lock()) retry = [again] { return (*again)(); };
    return self->fetchObjectWithURL(url, objectClass, objectToPost, etag, httpMethod, delegate, completion, retry, ticket);
  };
  RetryInvocation run = [invocation] { return (*invocation)(); };

  // The operation waits only when a user name is set and neither the ticket's token nor the
  // AuthSub token is present.
  if (!username().isEmpty() && ticket->authToken().isEmpty() && authSubToken_.isEmpty())
    return deferUntilAuthentication({ticket, run, delegate, completion});
  return run();
}

// ---- requests and answers

HFURLRequest::Ptr GDataServiceGoogle::requestForURL(const QUrl& url, const QString& etag, const QString& httpMethod,
                                                    const GDataServiceTicketPtr& ticket) {
  auto request = GDataServiceBase::requestForURL(url, etag, httpMethod, ticket);
  // When the override is on, any method other than POST is sent as POST with the real method in a
  // header. For example, "patch" becomes POST with X-HTTP-Method-Override: PATCH. An empty method
  // and POST are left alone.
  if (shouldUseMethodOverrideHeader_ && !httpMethod.isEmpty() &&
      httpMethod.compare(QLatin1String("POST"), Qt::CaseInsensitive) != 0) {
    request->setValue(httpMethod.toUpper(), QStringLiteral("X-HTTP-Method-Override"));
    request->setHTTPMethod(QStringLiteral("POST"));
  }
  auto googleTicket = std::dynamic_pointer_cast<GDataServiceTicket>(ticket);
  // A GDataServiceTicket's token is used even when it is empty; the service's token is used only
  // for other ticket types. An empty token falls back to AuthSub.
  const QString token = googleTicket ? googleTicket->authToken() : authToken_;
  if (!token.isEmpty())
    request->setValue(QStringLiteral("GoogleLogin auth=%1").arg(token), QStringLiteral("Authorization"));
  else if (!authSubToken_.isEmpty())
    request->setValue(QStringLiteral("AuthSub token=%1").arg(authSubToken_), QStringLiteral("Authorization"));
  return request;
}

void GDataServiceGoogle::objectFetcherFinished(const FetchCallPtr& call, HFHTTPFetcher& fetcher, const QByteArray& data,
                                               const ErrorPtr& error) {
  auto ticket = std::dynamic_pointer_cast<GDataServiceTicket>(call->ticket);
  // A second sign-in happens only for a 401 or 403 on a GDataServiceTicket whose call still holds
  // a retry.
  if (error && ticket && call->retryInvocation && (error->code() == 401 || error->code() == 403)) {
    ticket->setAuthToken(QString());
    // The retry is taken out of the call so a refusal of the rerun goes straight to the base
    // handler. The sign-in is therefore retried at most once.
    RetryInvocation again = std::move(call->retryInvocation);
    call->retryInvocation = nullptr;
    // If the credentials changed after this ticket's credential date, the refusal is reported
    // normally.
    if (credentialDate_ == ticket->credentialDate()) {
      Waiting waiting{ticket, again, call->delegateCallback, call->completionHandler};
      // The call is cleared and the fetcher's properties emptied, and the base handler is skipped.
      // Only the rerun reports to the callbacks.
      call->clear();
      fetcher.setProperties({});
      deferUntilAuthentication(waiting);
      return;
    }
  }
  GDataServiceBase::objectFetcherFinished(call, fetcher, data, error);
}

// ---- ClientLogin

void GDataServiceGoogle::setAuthorizer(const std::shared_ptr<HFFetcherAuthorizationProtocol>& authorizer) {
  // Only forwards to the base.
  GDataServiceBase::setAuthorizer(authorizer);
}

void GDataServiceGoogle::setUserCredentialsWithUsername(const QString& username, const QString& password) {
  // Unchanged credentials keep the tokens, the cache and any pending sign-in.
  const bool same = (username == this->username() || (username.isEmpty() && this->username().isEmpty())) &&
                    (password == this->password() || (password.isEmpty() && this->password().isEmpty()));
  if (!same) {
    authToken_.clear();
    authSubToken_.clear();
    clearResponseDataCache();
    // A running sign-in is stopped and dropped, so its answer no longer matches
    // pendingAuthFetcher_ and is ignored.
    if (pendingAuthFetcher_) pendingAuthFetcher_->stopFetching();
    pendingAuthFetcher_.reset();
    // The new credential date stops refusals of tickets made under the old credentials from being
    // retried.
    credentialDate_ = QDateTime::currentDateTimeUtc();
    // With a user name, the fetcher service's authorizer is removed, so requests rely on the token
    // headers set in requestForURL.
    if (!username.isEmpty()) fetcherService()->setAuthorizer(nullptr);
  }
  GDataServiceBase::setUserCredentialsWithUsername(username, password);
}

HFHTTPFetcher::Ptr GDataServiceGoogle::authenticationFetcher() {
  GDataAuthenticationFetcher::Parameters extra;
  // CAPTCHA fields are sent only when both the token and the answer are set, and they are not
  // cleared afterwards.
  if (!captchaToken_.isEmpty() && !captchaAnswer_.isEmpty()) {
    extra.append({QStringLiteral("logintoken"), captchaToken_});
    extra.append({QStringLiteral("logincaptcha"), captchaAnswer_});
  }
  const QString source = userAgent().isEmpty() ? defaultApplicationIdentifier() : userAgent();
  auto fetcher = GDataAuthenticationFetcher::authTokenFetcherWithUsername(
      username(), password(), serviceID(), source, signInDomain_, accountType(), extra,
      customAuthenticationRequestHeaders());
  // Callers turn a null fetcher into cannotCreateAuthFetcherError.
  if (!fetcher) return nullptr;
  fetcher->setRunLoopModes(runLoopModes());
  fetcher->setFetchHistory(fetcherService()->fetchHistory());
  fetcher->setRetryEnabled(isServiceRetryEnabled());
  // The maximum retry interval is set only when retries are on.
  if (isServiceRetryEnabled()) fetcher->setMaxRetryInterval(serviceMaxRetryInterval());
  return fetcher;
}

GDataServiceTicketPtr GDataServiceGoogle::deferUntilAuthentication(Waiting waiting) {
  // A pending sign-in is shared, and this ticket points at the same fetcher.
  if (pendingAuthFetcher_) {
    waiting.ticket->setAuthFetcher(pendingAuthFetcher_);
    waiting.ticket->setCurrentFetcher(pendingAuthFetcher_);
    waiting_.append(waiting);
    return waiting.ticket;
  }
  HFHTTPFetcher::Ptr fetcher = authenticationFetcher();
  if (!fetcher) {
    report(waiting.delegateCallback, waiting.completionHandler, waiting.ticket, cannotCreateAuthFetcherError());
    return nullptr;
  }
  waiting.ticket->setAuthFetcher(fetcher);
  waiting.ticket->setCurrentFetcher(fetcher);
  waiting_.append(waiting);
  // The waiting entry and pendingAuthFetcher_ are stored before the fetch begins, so the finish
  // handler finds them.
  pendingAuthFetcher_ = fetcher;
  fetcher->setComment(QStringLiteral("API authentication"));
  std::weak_ptr<GDataServiceGoogle> weakSelf = std::static_pointer_cast<GDataServiceGoogle>(shared_from_this());
  // The selector is installed only if this first ticket has one. On each retry it asks the first
  // waiting ticket that has a selector.
  if (waiting.ticket->retrySelector()) {
    fetcher->setRetrySelector([weakSelf](HFHTTPFetcher&, bool willRetry, const ErrorPtr& error) {
      auto self = weakSelf.lock();
      if (!self) return willRetry;
      for (const Waiting& w : self->waiting_)
        if (w.ticket->retrySelector()) return invokeRetrySelector(w.ticket, willRetry, error);
      return willRetry;
    });
  }
  std::weak_ptr<HFHTTPFetcher> weakFetcher = fetcher;
  // Weak captures mean nothing happens if the service or the fetcher is gone before the answer
  // arrives.
  fetcher->beginFetchWithDelegate([weakSelf, weakFetcher](HFHTTPFetcher&, const QByteArray& data, const ErrorPtr& error) {
    auto self = weakSelf.lock();
    auto f = weakFetcher.lock();
    if (self && f) self->authFetcherFinished(f, data, error);
  });
  return waiting.ticket;
}

void GDataServiceGoogle::authFetcherFinished(const HFHTTPFetcher::Ptr& fetcher, const QByteArray& data,
                                             ErrorPtr error) {
  // A strong reference keeps the service alive while invocations and callbacks run.
  auto self = shared_from_this();
  // An answer from a replaced or dropped fetcher is ignored.
  if (fetcher != pendingAuthFetcher_) return;
  QList<Waiting> waiting;
  // The list is emptied and the pending fetcher reset before any rerun. An invocation that needs
  // sign-in again then starts a new fetcher instead of joining this finished one.
  waiting.swap(waiting_);
  pendingAuthFetcher_.reset();
  if (!error) {
    // The token is the response's "Auth" field.
    const QString token = GDataUtilities::dictionaryWithResponseData(data).value(QStringLiteral("Auth"));
    authToken_ = token;
    if (!token.isEmpty()) {
      for (const Waiting& w : waiting) {
        w.ticket->setCurrentFetcher(nullptr);
        w.ticket->setAuthFetcher(nullptr);
        w.ticket->setAuthToken(token);
        w.invocation();
      }
      return;
    }
    // A successful answer without a token is treated as a 403.
    error = errorForAuthFetcherStatus(403, data);
  } else {
    authToken_.clear();
    // Only fetcher status errors are rebuilt with the response's fields; other errors pass
    // unchanged.
    if (error->domain() == kHFHTTPFetcherStatusDomain) error = errorForAuthFetcherStatus(error->code(), data);
  }
  // Callbacks run before the ticket is marked failed and unlinked from the fetcher.
  for (const Waiting& w : waiting) {
    report(w.delegateCallback, w.completionHandler, w.ticket, error);
    w.ticket->setFetchError(error);
    w.ticket->setHasCalledCallback(true);
    w.ticket->setCurrentFetcher(nullptr);
    w.ticket->setAuthFetcher(nullptr);
  }
}

ErrorPtr GDataServiceGoogle::errorForAuthFetcherStatus(int status, const QByteArray& data) const {
  QVariantMap info;
  const QMap<QString, QString> answer = GDataUtilities::dictionaryWithResponseData(data);
  // Every response field is copied into the error info.
  for (auto it = answer.cbegin(); it != answer.cend(); ++it) info.insert(it.key(), it.value());
  const QString captcha = answer.value(QStringLiteral("CaptchaUrl"));
  if (!captcha.isEmpty()) {
    const QString host = signInDomain_.isEmpty() ? GDataServiceSettings::shared().clientLoginHost : signInDomain_;
    info.insert(QStringLiteral("CaptchaFullUrl"),
                captcha.startsWith(QLatin1String("http:")) || captcha.startsWith(QLatin1String("https:"))
                    ? captcha
                    : QStringLiteral("https://%1/accounts/%2").arg(host, captcha));
  }
  // The "Error" field becomes the message unless a response field already filled that key.
  if (!info.contains(kGDataErrorMessageKey) && answer.contains(QStringLiteral("Error")))
    info.insert(kGDataErrorMessageKey, answer.value(QStringLiteral("Error")));
  if (answer.contains(QStringLiteral("Info"))) info.insert(kLocalizedFailureReasonKey, answer.value(QStringLiteral("Info")));
  return std::make_shared<const Error>(kGDataServiceErrorDomain, status, info);
}

void GDataServiceGoogle::stopAuthenticationForTicket(const std::shared_ptr<GDataServiceTicket>& ticket) {
  const HFHTTPFetcher::Ptr fetcher = ticket->authFetcher();
  // A shared fetcher is stopped only when its last waiting ticket is removed.
  if (fetcher && fetcher == pendingAuthFetcher_) {
    waiting_.removeIf([&](const Waiting& w) { return w.ticket == ticket; });
    if (waiting_.isEmpty()) {
      pendingAuthFetcher_.reset();
      fetcher->stopFetching();
    }
  } else if (fetcher) {
    // A fetcher that is not the pending one belongs to this ticket alone and is stopped at once.
    fetcher->stopFetching();
  }
  ticket->setAuthFetcher(nullptr);
}

GDataServiceTicketPtr GDataServiceGoogle::authenticateWithCallback(AuthenticateCallback callback) {
  // This sign-in stands alone: it neither joins nor sets pendingAuthFetcher_ and waiting_.
  auto ticket = std::static_pointer_cast<GDataServiceTicket>(makeTicket());
  HFHTTPFetcher::Ptr fetcher = authenticationFetcher();
  if (!fetcher) {
    if (callback) callback(nullptr, cannotCreateAuthFetcherError());
    return nullptr;
  }
  ticket->setAuthFetcher(fetcher);
  fetcher->setComment(QStringLiteral("API authentication"));
  std::weak_ptr<GDataServiceGoogle> weakSelf = std::static_pointer_cast<GDataServiceGoogle>(shared_from_this());
  // The closure holds the ticket strongly until the answer comes.
  const bool began = fetcher->beginFetchWithDelegate(
      [weakSelf, ticket, callback](HFHTTPFetcher&, const QByteArray& data, const ErrorPtr& fetchError) {
        auto self = weakSelf.lock();
        if (!self) return;
        ErrorPtr error = fetchError;
        if (!error) {
          const QString token = GDataUtilities::dictionaryWithResponseData(data).value(QStringLiteral("Auth"));
          self->authToken_ = token;
          ticket->setAuthToken(token);
          // The service's token is overwritten even when it is empty; an empty token is then
          // reported as a 403.
          if (token.isEmpty()) error = self->errorForAuthFetcherStatus(403, data);
        } else if (error->domain() == kHFHTTPFetcherStatusDomain) {
          error = self->errorForAuthFetcherStatus(error->code(), data);
        }
        if (callback) callback(ticket, error);
        ticket->setAuthFetcher(nullptr);
      });
  // If the fetch cannot begin, the answer is null and the callback is not called here.
  return began ? ticket : nullptr;
}

}  // namespace tessaly
