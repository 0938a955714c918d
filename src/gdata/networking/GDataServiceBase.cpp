/*
 * Carries out the fetch path shared by GData services. requestForURL and objectRequestForURL build
 * a request with the user agent, the GData-Version header and ETag preconditions.
 * fetchObjectWithURL picks a plain or chunked upload fetcher, ties it to a ticket and a FetchCall,
 * and starts it. The answer returns through objectFetcherFinished: failures go to
 * objectFetcherFailed, and successes are parsed on the thread pool or inline, then posted back to
 * handleParsedObject. That method either follows a feed's next link on the same ticket or runs the
 * callbacks. Every ending clears the FetchCall, marks the ticket as called back and drops its
 * current fetcher.
 */
#include "gdata/networking/GDataServiceBase.h"

#include "gdata/base/GDataUtilities.h"
#include "gdata/httpfetcher/HFApplicationIdentity.h"
#include "gdata/httpfetcher/HFHTTPUploadFetcher.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>

#include <sys/utsname.h>

namespace tessaly {

namespace {

// The password is never kept as plain bytes: every byte is XORed with this.
constexpr char kPasswordMask = static_cast<char>(0x95);

// This caps the next-page fetches of one ticket. fetchNextFeedWithURL compares the counter before
// incrementing it, so a fetch still starts while the count is 25.
constexpr unsigned kMaxNextLinksFollowed = 25;

// XOR with the same mask undoes itself, so this one function both stores and reads back the
// password.
QByteArray maskedBytes(QByteArray bytes) {
  for (char& c : bytes) c = static_cast<char>(c ^ kPasswordMask);
  return bytes;
}

}  // namespace

// The fetcher service exists from construction. Settings that need virtual calls wait for
// initService, which service<T>() calls after the object is built so that subclass overrides take
// effect.
GDataServiceBase::GDataServiceBase() : fetcherService_(HFHTTPFetcherService::create()) {}

GDataServiceBase::~GDataServiceBase() = default;

void GDataServiceBase::initService() {
  fetcherService_->setShouldRememberETags(true);
  // -1 means "leave the fetcher's own cookie method unchanged" (see fetchObjectWithURL).
  cookieStorageMethod_ = -1;
  // Because this runs through the setter, a subclass default equal to
  // kGDataStandardUploadChunkSize becomes the standard size, and 0 leaves chunking off.
  setServiceUploadChunkSize(defaultServiceUploadChunkSize());
}

// ---- settings

void GDataServiceBase::setUserAgent(const QString& agent) {
  userAgent_ = GDataUtilities::userAgentStringForString(agent);
}

void GDataServiceBase::setServiceProperty(const QString& key, const QVariant& value) {
  // An invalid QVariant removes the key instead of storing an empty value.
  if (value.isValid())
    serviceProperties_.insert(key, value);
  else
    serviceProperties_.remove(key);
}

void GDataServiceBase::setServiceUploadChunkSize(quint64 bytes) {
  // Only the sentinel is translated. 0 turns chunking off, and small values are stored as given;
  // they are raised to kGDataMinimumUploadChunkSize at fetch time, so 1000 is used as 50000.
  uploadChunkSize_ = bytes == kGDataStandardUploadChunkSize ? 26214400 : bytes;
}

void GDataServiceBase::setAuthorizer(const std::shared_ptr<HFFetcherAuthorizationProtocol>& authorizer) {
  // An authorizer replaces password credentials. They are cleared with null strings, so the
  // fetcher history is kept.
  if (authorizer) setUserCredentialsWithUsername(QString(), QString());
  // The response cache is cleared only when the authorizer really changes, because cached answers
  // were fetched under the previous authorization.
  if (fetcherService_->authorizer() != authorizer) {
    clearResponseDataCache();
    fetcherService_->setAuthorizer(authorizer);
  }
}

void GDataServiceBase::setUserCredentialsWithUsername(const QString& username, const QString& password) {
  // A null user name keeps the fetcher history, and a different non-null name clears it. Setting
  // the same name again clears nothing.
  if (!username.isNull() && username != username_) fetcherService_->clearHistory();
  username_ = username;
  // Clearing first means a null password leaves maskedPassword_ null, which password() reports as
  // a null string.
  maskedPassword_.clear();
  if (!password.isNull()) {
    QByteArray bytes = password.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    // Everything from the first NUL byte on is dropped, so "ab\0cd" is stored as "ab".
    if (zero >= 0) bytes.truncate(zero);
    maskedPassword_ = maskedBytes(bytes);
  }
}

QString GDataServiceBase::password() const {
  if (maskedPassword_.isNull()) return QString();
  return QString::fromUtf8(maskedBytes(maskedPassword_));
}

// ---- requests

QString GDataServiceBase::systemVersionString() {
  // The zeros remain when uname fails or the release does not start with a digit, which gives
  // "Linux/0.0.0".
  int parts[3] = {0, 0, 0};
  utsname info{};
  if (uname(&info) == 0) {
    static const QRegularExpression version(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto m = version.match(QString::fromLatin1(info.release));
    // Optional groups that did not match are captured as "", and those turn into 0. For example,
    // "6.5.0-21-generic" gives 6.5.0 and "5.15" gives 5.15.0.
    for (int i = 0; i < 3 && m.hasMatch(); ++i) parts[i] = m.captured(i + 1).toInt();
  }
  return QStringLiteral("Linux/%1.%2.%3").arg(parts[0]).arg(parts[1]).arg(parts[2]);
}

QString GDataServiceBase::defaultApplicationIdentifier() {
  // The identifier is computed once per process; a function-local static is initialised exactly
  // once, even with several threads.
  static const QString identifier = [] {
    QString name = HFApplicationIdentifier();
    // Without an identifier, the name is "proc_" followed by the Qt application name.
    if (name.isEmpty()) name = QStringLiteral("proc_") + QCoreApplication::applicationName();
    const QString version = HFApplicationVersion();
    if (!version.isEmpty()) name += QLatin1Char('-') + version;
    return GDataUtilities::userAgentStringForString(name);
  }();
  return identifier;
}

QString GDataServiceBase::requestUserAgent() const {
  QString agent = userAgent_;
  // An empty agent, or one that starts with the prefix tested here, is replaced by the default
  // application identifier.
  if (agent.isEmpty() || agent.startsWith(QLatin1String("MyCompany-"))) agent = defaultApplicationIdentifier();
  // An agent that already names GData-Client, in any case, is returned as is, so the suffix is
  // never added twice.
  if (agent.contains(QLatin1String("GData-Client"), Qt::CaseInsensitive)) return agent;
  // Example: "MyApp-1.2 GData-Client/<framework version> Linux/6.5.0 (gzip)".
  return QStringLiteral("%1 %2/%3 %4 (gzip)")
      .arg(agent, QStringLiteral("GData-Client"), GDataFrameworkVersionString(), systemVersionString());
}

HFURLRequest::Ptr GDataServiceBase::requestForURL(const QUrl& url, const QString& etag, const QString& httpMethod,
                                                  const GDataServiceTicketPtr&) {
  auto request = HFURLRequest::requestWithURL(url);
  request->setCachePolicy(HFURLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
  request->setTimeoutInterval(60.0);
  request->setValue(requestUserAgent(), QStringLiteral("User-Agent"));
  const QString version = serviceVersion();
  const QString query = url.query();
  // The header is skipped when the query already carries a v= parameter. "alt=atom&v=2" gets no
  // header, but "xv=2" still does.
  if (!version.isEmpty() && (query.isEmpty() || (!query.contains(QLatin1String("&v=")) && !query.startsWith(QLatin1String("v=")))))
    request->setValue(version, QStringLiteral("GData-Version"));
  if (!httpMethod.isEmpty()) request->setHTTPMethod(httpMethod);
  if (!etag.isEmpty()) {
    const QString method = httpMethod.toUpper();
    // A GET, or no method at all, sends the tag as If-None-Match. PUT, DELETE and PATCH send
    // If-Match only for strong tags; a "W/" weak tag is not sent, and POST never gets a tag.
    if (method.isEmpty() || method == QLatin1String("GET")) {
      request->setValue(etag, QStringLiteral("If-None-Match"));
    } else if ((method == QLatin1String("PUT") || method == QLatin1String("DELETE") || method == QLatin1String("PATCH")) &&
               !etag.startsWith(QLatin1String("W/"))) {
      request->setValue(etag, QStringLiteral("If-Match"));
    }
  }
  return request;
}

HFURLRequest::Ptr GDataServiceBase::objectRequestForURL(const QUrl& url, const GDataObjectPtr& object,
                                                        const QString& etag, const QString& httpMethod,
                                                        const GDataServiceTicketPtr& ticket) {
  QString tag = etag;
  // An explicit etag wins. Otherwise the tag comes from an entry or a feed, and other kinds of
  // object add none.
  if (object && tag.isEmpty()) {
    if (auto entry = std::dynamic_pointer_cast<GDataEntryBase>(object))
      tag = entry->ETag();
    else if (auto feed = std::dynamic_pointer_cast<GDataFeedBase>(object))
      tag = feed->ETag();
  }
  // Only a PATCH that carries an object is sent as plain XML. Every other request, including those
  // without an object, is labelled Atom.
  const QString contentType = (object && httpMethod.compare(QLatin1String("PATCH"), Qt::CaseInsensitive) == 0)
                                  ? QStringLiteral("application/xml; charset=utf-8")
                                  : QStringLiteral("application/atom+xml; charset=utf-8");
  auto request = requestForURL(url, tag, httpMethod, ticket);
  request->setValue(QStringLiteral("application/atom+xml, text/xml"), QStringLiteral("Accept"));
  request->setValue(contentType, QStringLiteral("Content-Type"));
  request->setValue(QStringLiteral("no-cache"), QStringLiteral("Cache-Control"));
  return request;
}

GDataServiceTicketPtr GDataServiceBase::makeTicket() { return GDataServiceTicketBase::ticketForService(shared_from_this()); }

// ---- fetching

GDataServiceTicketPtr GDataServiceBase::fetchObjectWithURL(const QUrl& url, std::optional<GDataClassId> objectClass,
                                                           const GDataObjectPtr& objectToPost, const QString& etag,
                                                           const QString& httpMethod, GDataServiceCallback delegateCallback,
                                                           GDataServiceCallback completionHandler,
                                                           RetryInvocation retryInvocation, GDataServiceTicketPtr ticket) {
  auto self = shared_from_this();
  auto entry = std::dynamic_pointer_cast<GDataEntryBase>(objectToPost);
  const QUrl uploadLocation = entry ? entry->uploadLocationURL() : QUrl();
  // Null means nothing was started: there is neither a URL nor a saved upload location to resume.
  if (url.isEmpty() && uploadLocation.isEmpty()) return nullptr;
  // A ticket passed in is reused, as in next-page fetches, so its accumulated feed and counters
  // carry over.
  if (!ticket) ticket = makeTicket();

  // A resumed upload without a URL has no request, so the header step below is skipped for it.
  HFURLRequest::Ptr request = url.isEmpty() ? nullptr : objectRequestForURL(url, objectToPost, etag, httpMethod, ticket);

  bool chunked = false;
  bool resuming = false;
  bool wantsProgress = false;
  QByteArray postData;
  std::shared_ptr<QIODevice> postStream;
  if (objectToPost) {
    ticket->setPostedObject(objectToPost);
    wantsProgress = ticket->wantsUploadProgress();
    const QByteArray uploadData = entry ? entry->uploadData() : QByteArray();
    const std::shared_ptr<QFile> fileHandle = entry ? entry->uploadFileHandle() : nullptr;
    const bool dataOnly = entry && entry->shouldUploadDataOnly();
    resuming = !uploadLocation.isEmpty();
    // A chunked upload needs upload data or a file handle, and a chunk size other than 0.
    chunked = (!uploadData.isEmpty() || fileHandle) && uploadChunkSize_ != 0;

    QList<std::pair<QString, QString>> headers;
    qint64 length = 0;
    std::unique_ptr<QIODevice> stream;
    // There are three body cases. A non-chunked entry may supply its own stream. Otherwise a
    // non-chunked fetch, or a new chunked upload that is not data-only, sends the object's XML. A
    // resumed or data-only chunked upload sends only the entry's content headers.
    if (!chunked && entry && entry->generateContentInputStream(&stream, &length, &headers)) {
      postStream = std::shared_ptr<QIODevice>(std::move(stream));
    } else if (!chunked || (!resuming && !dataOnly)) {
      postData = objectToPost->XMLDocument()->XMLData();
      length = postData.size();
      if (entry && !entry->uploadSlug().isEmpty()) headers.append({QStringLiteral("Slug"), entry->uploadSlug()});
    } else if (entry) {
      headers = entry->contentHeaders();
    }
    if (request) {
      for (const auto& [name, value] : headers) request->setValue(value, name);
      // In the headers-only case, length stays 0.
      request->setValue(QString::number(length), QStringLiteral("Content-Length"));
    }
  }

  HFHTTPFetcher::Ptr fetcher;
  if (chunked) {
    const quint64 chunkSize = std::max(uploadChunkSize_, kGDataMinimumUploadChunkSize);
    const QString mimeType = entry->uploadMIMEType();
    // In-memory upload data takes precedence over a file handle. A file is resumed from the saved
    // location when there is one; otherwise it starts from the request.
    if (!entry->uploadData().isEmpty())
      fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(request, entry->uploadData(), mimeType, chunkSize,
                                                             fetcherService_);
    else if (resuming)
      fetcher = HFHTTPUploadFetcher::uploadFetcherWithLocation(uploadLocation, entry->uploadFileHandle(), mimeType,
                                                              chunkSize, fetcherService_);
    else
      fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(request, entry->uploadFileHandle(), mimeType, chunkSize,
                                                             fetcherService_);
  } else {
    fetcher = fetcherService_->fetcherWithRequest(request);
  }

  if (cookieStorageMethod_ >= 0) fetcher->setCookieStorageMethod(static_cast<int>(cookieStorageMethod_));
  fetcher->setRetryEnabled(ticket->isRetryEnabled());
  if (ticket->isRetryEnabled()) fetcher->setMaxRetryInterval(ticket->maxRetryInterval());
  // The ticket is held weakly so that the fetcher does not keep it alive. If the ticket is gone,
  // the fetcher's own willRetry decision stands.
  std::weak_ptr<GDataServiceTicketBase> weakTicket = ticket;
  if (ticket->retrySelector()) {
    fetcher->setRetrySelector([weakTicket](HFHTTPFetcher&, bool willRetry, const ErrorPtr& error) {
      auto t = weakTicket.lock();
      return t ? invokeRetrySelector(t, willRetry, error) : willRetry;
    });
  }
  ticket->setObjectFetcher(fetcher);
  ticket->setCurrentFetcher(fetcher);

  auto call = std::make_shared<FetchCall>();
  call->objectClass = objectClass;
  call->delegateCallback = std::move(delegateCallback);
  call->completionHandler = std::move(completionHandler);
  call->ticket = ticket;
  call->retryInvocation = std::move(retryInvocation);

  // postData stays null when no XML body was chosen, so nothing is set here for streamed or
  // headers-only uploads.
  if (!postData.isNull()) fetcher->setPostData(postData);
  if (postStream) fetcher->setPostStream(postStream);
  if (wantsProgress) installProgressCallback(fetcher, ticket);
  fetcher->setAuthorizer(ticket->authorizer());
  // A credential is attached only when both the user name and the password are non-empty.
  if (!username_.isEmpty() && !maskedPassword_.isEmpty()) fetcher->setCredential({username_, password()});
  fetcher->setComment(QStringLiteral("objectFetcher:finishedWithData:error:"));

  std::weak_ptr<GDataServiceBase> weakSelf = self;
  // The service is captured weakly but the FetchCall strongly, so the call and its ticket live as
  // long as the fetcher keeps this callback.
  const bool began = fetcher->beginFetchWithDelegate(
      [weakSelf, call](HFHTTPFetcher& f, const QByteArray& data, const ErrorPtr& error) {
        if (auto service = weakSelf.lock()) service->objectFetcherFinished(call, f, data, error);
      });
  // If the fetch could not begin, or has already called back, null is returned. The fetcher's
  // properties are then dropped and the ticket no longer points at it.
  if (began && !ticket->hasCalledCallback()) return ticket;
  fetcher->setProperties({});
  ticket->setCurrentFetcher(nullptr);
  return nullptr;
}

void GDataServiceBase::installProgressCallback(const HFHTTPFetcher::Ptr& fetcher, const GDataServiceTicketPtr& ticket) {
  std::weak_ptr<GDataServiceTicketBase> weakTicket = ticket;
  // The per-write byte count is ignored. The selector and then the handler each receive the
  // running total and the expected total.
  fetcher->setSentDataSelector([weakTicket](HFHTTPFetcher&, qint64, qint64 totalSent, qint64 totalExpected) {
    auto t = weakTicket.lock();
    if (!t) return;
    if (auto cb = t->uploadProgressSelector()) cb(t, totalSent, totalExpected);
    if (auto cb = t->uploadProgressHandler()) cb(t, totalSent, totalExpected);
  });
}

bool GDataServiceBase::invokeRetrySelector(const GDataServiceTicketPtr& ticket, bool willRetry, const ErrorPtr& error) {
  if (auto cb = ticket->retrySelector()) return cb(ticket, willRetry, error);
  return willRetry;
}

GDataServiceTicketPtr GDataServiceBase::fetchPublicFeedWithURL(const QUrl& url, std::optional<GDataClassId> feedClass,
                                                               GDataServiceCallback completion) {
  // A public fetch has no posted object, ETag, method, delegate or retry invocation, and it always
  // uses a new ticket.
  return fetchObjectWithURL(url, feedClass, nullptr, {}, {}, nullptr, std::move(completion), nullptr, nullptr);
}

GDataServiceTicketPtr GDataServiceBase::fetchPublicEntryWithURL(const QUrl& url, std::optional<GDataClassId> entryClass,
                                                                GDataServiceCallback completion) {
  return fetchObjectWithURL(url, entryClass, nullptr, {}, {}, nullptr, std::move(completion), nullptr, nullptr);
}

bool GDataServiceBase::waitForTicket(const GDataServiceTicketPtr& ticket, double seconds, GDataObjectPtr* object,
                                     ErrorPtr* error) {
  // The event loop is polled in 1 ms steps until the deadline. A null ticket ends at once with
  // false, and the result is true only when an object was fetched.
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
  while (ticket && !ticket->hasCalledCallback() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::msleep(1);
  }
  if (object) *object = ticket ? ticket->fetchedObject() : nullptr;
  if (error) *error = ticket ? ticket->fetchError() : nullptr;
  return ticket && ticket->fetchedObject() != nullptr;
}

// ---- answers

void GDataServiceBase::objectFetcherFinished(const FetchCallPtr& call, HFHTTPFetcher& fetcher, const QByteArray& data,
                                             const ErrorPtr& error) {
  // A cleared call has no ticket left, so a late answer for a fetch that already finished is
  // ignored.
  if (!call->ticket) return;
  if (error) {
    objectFetcherFailed(call, fetcher, data, error);
    return;
  }
  // Recording the current thread here is what lets the parse result be posted back to the thread
  // that received the answer.
  call->callbackThread = HFThreadContext::current();
  NotificationCenter::defaultCenter().post(kGDataServiceTicketParsingStartedNotification, {}, {}, call->ticket.get());
  // The version comes from the response's Gdata-Version header and is empty when that header is
  // absent.
  parseObjectFromData(call, data, fetcher.responseHeaders().value(QStringLiteral("Gdata-Version")));
}

void GDataServiceBase::parseObjectFromData(const FetchCallPtr& call, const QByteArray& data,
                                           const QString& serviceVersion) {
  const GDataServiceTicketPtr& ticket = call->ticket;
  auto operation = std::make_shared<GDataParseOperation>();
  ticket->setParseOperation(operation);
  // What the parse needs is read here, on the caller's thread; the worker
  // touches nothing the caller may change meanwhile.
  const std::optional<GDataClassId> requested = call->objectClass;
  const QHash<GDataClassId, GDataClassId> surrogates = ticket->surrogates();
  const bool feedsIgnoreUnknowns = ticket->shouldFeedsIgnoreUnknowns();
  std::weak_ptr<GDataServiceBase> weakSelf = shared_from_this();
  auto parse = [weakSelf, call, operation, data, serviceVersion, requested, surrogates, feedsIgnoreUnknowns]() {
    // Cancellation is checked both before and after parsing. A cancelled operation posts nothing
    // back.
    if (operation->cancelled) return;
    GDataObjectPtr object;
    ErrorPtr parseError;
    if (!data.isEmpty()) {
      if (auto document = GDataXMLDocument::documentWithData(data, 0, &parseError)) {
        const GDataXMLNode::ElementPtr root = document->rootElement();
        // A requested class wins. Otherwise the class is chosen from the root element, with
        // GDataObject as the base. A null class info leaves the object null.
        const GDataClassInfo* info = requested ? &GDataClass(*requested)
                                               : GDataObject::objectClassForXMLElement(root, GDataClass(GDataClassId::GDataObject));
        if (info) {
          // A surrogate replaces the class: with A mapped to B, a B object is built.
          GDataClassId cls = surrogates.value(info->id, info->id);
          // Unknown elements are ignored only when the final class is a feed kind and the ticket
          // asks for it.
          const bool ignoreUnknowns = feedsIgnoreUnknowns && GDataClass(cls).isKindOf(GDataClassId::GDataFeedBase);
          object = GDataObject::objectWithXMLElement(cls, root, nullptr, serviceVersion, ignoreUnknowns);
        }
      }
    }
    if (operation->cancelled) return;
    // Only the empty flag of the data travels back, not the bytes themselves.
    auto deliver = [weakSelf, call, operation, object, parseError, empty = data.isEmpty()] {
      if (auto self = weakSelf.lock()) self->handleParsedObject(call, operation, object, parseError, empty);
    };
    HFThreadContext::post(call->callbackThread, deliver);
  };
  if (usesParseQueue_)
    Dispatch::asyncGlobal(std::move(parse));
  else
    parse();
}

void GDataServiceBase::handleParsedObject(const FetchCallPtr& call, const std::shared_ptr<GDataParseOperation>& operation,
                                          GDataObjectPtr object, const ErrorPtr& parseError, bool dataWasEmpty) {
  // A ticket cancelled meanwhile hears nothing more.
  if (operation->cancelled || !call->ticket) return;
  auto self = shared_from_this();
  GDataServiceTicketPtr ticket = call->ticket;
  ticket->setParseOperation(nullptr);
  NotificationCenter::defaultCenter().post(kGDataServiceTicketParsingStoppedNotification, {}, {}, ticket.get());

  // An empty body counts as success with a null object. A non-empty body that yielded no object
  // becomes an error.
  if (object || dataWasEmpty) {
    if (auto feed = std::dynamic_pointer_cast<GDataFeedBase>(object); feed && ticket->shouldFollowNextLinks()) {
      ticket->accumulateFeed(feed);
      const GDataLink::Ptr next = feed->nextLink();
      // If the next page's fetch started, the callbacks wait for the last page.
      if (next && !next->href().isEmpty() && fetchNextFeedWithURL(QUrl(next->href()), call)) return;
      GDataFeedBase::Ptr accumulated = ticket->accumulatedFeed();
      // The consumed next link is removed from the accumulated feed, including when paging stopped
      // at the cap.
      if (GDataLink::Ptr stale = accumulated->nextLink()) accumulated->removeObject(stale, GDataClassId::GDataLink);
      object = accumulated;
    }
    // The callbacks run before the ticket stores the object and before hasCalledCallback is set,
    // so inside a callback the ticket does not yet report itself finished.
    invokeCallbacks(call, object, nullptr);
    ticket->setFetchedObject(object);
  } else {
    ErrorPtr error = parseError;
    if (!error)
      error = Error::make(kGDataServiceErrorDomain, kGDataServiceErrorCannotParse, QStringLiteral("The answer could not be read"));
    invokeCallbacks(call, nullptr, error);
    ticket->setFetchError(error);
  }
  call->clear();
  ticket->setHasCalledCallback(true);
  ticket->setCurrentFetcher(nullptr);
}

bool GDataServiceBase::fetchNextFeedWithURL(const QUrl& url, const FetchCallPtr& call) {
  GDataServiceTicketPtr ticket = call->ticket;
  // At the cap, false is returned without touching the call, so the caller finishes with the pages
  // it has.
  if (ticket->nextLinksFollowedCounter() > kMaxNextLinksFollowed) return false;
  ticket->setNextLinksFollowedCounter(ticket->nextLinksFollowedCounter() + 1);
  // Each page is parsed as the same class as the feed accumulated so far.
  const GDataClassId feedClass = ticket->accumulatedFeed()->classId();
  GDataServiceCallback delegate = call->delegateCallback;
  GDataServiceCallback completion = call->completionHandler;
  call->clear();  // the next page's fetch carries the call on
  // Success means the same ticket came back. Null means the next fetch did not start.
  return fetchObjectWithURL(url, feedClass, nullptr, {}, {}, delegate, completion, nullptr, ticket) == ticket;
}

void GDataServiceBase::invokeCallbacks(const FetchCallPtr& call, const GDataObjectPtr& object, const ErrorPtr& error) {
  GDataServiceTicketPtr ticket = call->ticket;
  // The delegate runs first and the completion handler second, and both receive the same
  // arguments.
  if (auto cb = call->delegateCallback) cb(ticket, object, error);
  if (auto cb = call->completionHandler) cb(ticket, object, error);
}

void GDataServiceBase::objectFetcherFailed(const FetchCallPtr& call, HFHTTPFetcher& fetcher, const QByteArray& data,
                                           const ErrorPtr& error) {
  auto self = shared_from_this();
  GDataServiceTicketPtr ticket = call->ticket;
  // The user information is rebuilt from the error body and its Content-Type, on top of the
  // original error's user information.
  const QVariantMap info =
      userInfoForErrorResponseData(data, fetcher.responseHeaders().value(QStringLiteral("Content-Type")), error->userInfo());
  // The new error keeps the domain, the code and the underlying error, and carries the enriched
  // user information.
  auto rebuilt = std::make_shared<const Error>(error->domain(), error->code(), info, error->underlyingError());
  invokeCallbacks(call, nullptr, rebuilt);
  fetcher.setProperties({});
  call->clear();
  ticket->setFetchError(rebuilt);
  ticket->setHasCalledCallback(true);
  ticket->setCurrentFetcher(nullptr);
}

QVariantMap GDataServiceBase::userInfoForErrorResponseData(const QByteArray& data, const QString& contentType,
                                                          const QVariantMap& previousUserInfo) {
  QVariantMap info = previousUserInfo;
  // An empty body adds nothing.
  if (data.isEmpty()) return info;
  QString message;
  bool haveServerErrors = false;
  // The content type is compared case-insensitively and by prefix, so parameters such as ";
  // charset=…" still match.
  if (contentType.toLower().startsWith(QLatin1String("application/vnd.google.gdata.error+xml"))) {
    if (auto group = GDataServerErrorGroup::groupWithData(data)) {
      info.insert(kGDataServerErrorsKey, QVariant::fromValue(group));
      // mainError() is non-null here because groupWithData never returns an empty group.
      message = group->mainError()->summary();
      haveServerErrors = true;
    }
  }
  // The raw body becomes the message only when no server errors were found and the previous
  // information was empty or held only a "data" key.
  if (!haveServerErrors && (info.isEmpty() || info.keys() == QStringList{QStringLiteral("data")}))
    message = QString::fromUtf8(data);
  if (!message.isEmpty()) {
    info.insert(kGDataErrorMessageKey, message);
    // The failure reason wraps the message in parentheses: "Not found" becomes "(Not found)".
    info.insert(kLocalizedFailureReasonKey, QStringLiteral("(%1)").arg(message));
  }
  return info;
}

}  // namespace tessaly
