/*
 * Keeps cached GET responses on disk, two files per URL: a binary property list of headers and a
 * body file, both named by the MD5 key of the URL, in a session or permanent folder under the
 * storage path. storeResponseForRequest filters the headers, stamps an expiry and a status, then
 * writes the headers before the body. Lookups search the session folder first, then the permanent
 * one. canUseCachedDataForRequest walks a request's policy bits and, for the ask-server policies,
 * hands over to isCachedDataCurrentForRequest. Public members take accessLock_, a recursive mutex,
 * so they can call one another while already holding it.
 */
#include "sharing/HRDownloadCache.h"

#include "platform/archive/AtomicFile.h"
#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/PropertyList.h"
#include "sharing/HRException.h"
#include "sharing/HRHTTPRequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

namespace tessaly {

namespace {

const QString kSessionStore = QStringLiteral("SessionStore");
const QString kPermanentStore = QStringLiteral("PermanentStore");
const QString kHeadersExtension = QStringLiteral("cachedheaders");
const QString kExpiresKey = QStringLiteral("X-HRHTTPRequest-Expires");
const QString kStatusKey = QStringLiteral("X-HRHTTPRequest-Response-Status-Code");

// Case-insensitive match against the four header names that storeResponseForRequest drops, so
// "set-cookie" is caught as well as "Set-Cookie".
bool neverStored(const QString& name) {
  for (const char* n : {"Set-Cookie", "Set-Cookie2", "Authorization", "Proxy-Authorization"})
    if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Throws when a non-directory sits at path or mkpath fails. The chmod runs on every call, so a
// folder that already existed is also narrowed to owner-only access.
void makePrivateFolder(const QString& path) {
  const QFileInfo info(path);
  if (info.exists() && !info.isDir())
    throw HRException(QStringLiteral("FileExistsAtCachePath"),
                      QStringLiteral("Cannot create a directory for the cache at '%1', because a file already exists").arg(path));
  if (!info.exists() && !QDir().mkpath(path))
    throw HRException(QStringLiteral("FailedToCreateCacheDirectory"),
                      QStringLiteral("Failed to create a directory for the cache at '%1'").arg(path));
  ::chmod(QFile::encodeName(path).constData(), 0700);
}

}  // namespace

// The function-local mutex makes concurrent first callers share one instance. Only the first call
// creates it and points it at the folder; later calls return the same object.
std::shared_ptr<HRDownloadCache> HRDownloadCache::sharedCache() {
  static std::mutex lock;
  static std::shared_ptr<HRDownloadCache> cache;
  std::lock_guard guard(lock);
  if (!cache) {
    cache = std::make_shared<HRDownloadCache>();
    cache->setStoragePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/HRHTTPRequestCache"));
  }
  return cache;
}

QString HRDownloadCache::storagePath() const {
  std::lock_guard lock(accessLock_);
  return storagePath_;
}

// When a path was already set, the old session store is emptied first, so session entries do not
// survive a move. The recursive lock lets clearCachedResponsesForStoragePolicy lock again. The
// root folder is made before the two stores inside it.
void HRDownloadCache::setStoragePath(const QString& path) {
  std::lock_guard lock(accessLock_);
  if (!storagePath_.isEmpty()) clearCachedResponsesForStoragePolicy(HRCacheForSessionDurationCacheStoragePolicy);
  storagePath_ = path;
  for (const QString& folder : {path, path + '/' + kSessionStore, path + '/' + kPermanentStore}) makePrivateFolder(folder);
}

int HRDownloadCache::defaultCachePolicy() const {
  std::lock_guard lock(accessLock_);
  return defaultCachePolicy_;
}

void HRDownloadCache::setDefaultCachePolicy(int policy) {
  std::lock_guard lock(accessLock_);
  // 0 would mean "use the default", so it is stored as 4 (ask the server when stale).
  defaultCachePolicy_ = policy == 0 ? HRAskServerIfModifiedWhenStaleCachePolicy : policy;
}

bool HRDownloadCache::shouldRespectCacheControlHeaders() const {
  std::lock_guard lock(accessLock_);
  return shouldRespectCacheControlHeaders_;
}

void HRDownloadCache::setShouldRespectCacheControlHeaders(bool on) {
  std::lock_guard lock(accessLock_);
  shouldRespectCacheControlHeaders_ = on;
}

QString HRDownloadCache::keyForURL(const QUrl& url) {
  QString text = url.toString(QUrl::FullyEncoded);
  if (text.endsWith('/')) text.chop(1);
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// The suffix is taken after the last dot of the path's file name. For example, "/img/logo.PNG"
// gives "png", "/x.tar.gz" gives "gz", and "/index.php", "/a" or a suffix longer than 16
// characters give "html".
QString HRDownloadCache::fileExtensionForURL(const QUrl& url) {
  static const QStringList serverPages = {"asp", "aspx", "jsp", "php", "rb", "py", "pl", "cgi"};
  const QString ext = QFileInfo(url.path()).suffix().toLower();
  // Only a plain extension names a file: nothing that could reach elsewhere.
  static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,16}$"));
  if (ext.isEmpty() || serverPages.contains(ext) || !plain.match(ext).hasMatch()) return QStringLiteral("html");
  return ext;
}

// Any policy other than 1 maps to the session store. There is no lock here; callers already hold
// accessLock_.
QString HRDownloadCache::pathIn(int storagePolicy, const QString& fileName) const {
  return storagePath_ + '/' + (storagePolicy == HRCachePermanentlyCacheStoragePolicy ? kPermanentStore : kSessionStore) +
         '/' + fileName;
}

// The session store is searched first, so a session file hides a permanent file with the same
// name. Returns an empty string when no storage path is set or no file exists.
QString HRDownloadCache::findFile(const QString& fileName) const {
  std::lock_guard lock(accessLock_);
  if (storagePath_.isEmpty()) return {};
  for (int policy : {HRCacheForSessionDurationCacheStoragePolicy, HRCachePermanentlyCacheStoragePolicy}) {
    const QString path = pathIn(policy, fileName);
    if (QFile::exists(path)) return path;
  }
  return {};
}

QString HRDownloadCache::pathToCachedResponseHeadersForURL(const QUrl& url) {
  return findFile(keyForURL(url) + '.' + kHeadersExtension);
}

QString HRDownloadCache::pathToCachedResponseDataForURL(const QUrl& url) {
  return findFile(keyForURL(url) + '.' + fileExtensionForURL(url));
}

// An empty path gives empty headers. Each stored value is turned back into a string.
HttpHeaders HRDownloadCache::readHeaders(const QString& path) {
  HttpHeaders headers;
  if (path.isEmpty()) return headers;
  const QVariantMap map = PropertyList::fromFile(path).toMap();
  for (auto it = map.begin(); it != map.end(); ++it) headers.append(it.key(), it.value().toString());
  return headers;
}

// Each name is written as a key with its value into one dictionary, and the file is written
// atomically so a reader never sees half of it.
bool HRDownloadCache::writeHeaders(const QString& path, const HttpHeaders& headers) {
  bplist::BinaryPlistWriter writer;
  std::vector<bplist::BinaryPlistWriter::Ref> keys, values;
  for (const QString& name : headers.names()) {
    keys.push_back(writer.addString(name));
    values.push_back(writer.addString(headers.value(name)));
  }
  return writeFileAtomically(path, writer.finish(writer.addDict(keys, values)));
}

HttpHeaders HRDownloadCache::cachedResponseHeadersForURL(const QUrl& url) {
  std::lock_guard lock(accessLock_);
  return readHeaders(pathToCachedResponseHeadersForURL(url));
}

QByteArray HRDownloadCache::cachedResponseDataForURL(const QUrl& url) {
  std::lock_guard lock(accessLock_);
  QFile f(pathToCachedResponseDataForURL(url));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// findFile returns the session copy first, so each pass removes one visible pair and the next pass
// exposes any permanent copy. The loop ends when nothing is found or a removal fails, since a
// failed removal would be found again.
void HRDownloadCache::removeCachedDataForURL(const QUrl& url) {
  std::lock_guard lock(accessLock_);
  for (;;) {
    const QString headers = pathToCachedResponseHeadersForURL(url);
    const QString data = pathToCachedResponseDataForURL(url);
    if (headers.isEmpty() && data.isEmpty()) return;
    if (!headers.isEmpty() && !QFile::remove(headers)) return;
    if (!data.isEmpty() && !QFile::remove(data)) return;
  }
}

void HRDownloadCache::removeCachedDataForRequest(const HRHTTPRequest& request) { removeCachedDataForURL(request.url()); }

bool HRDownloadCache::serverAllowsResponseCachingForRequest(const HRHTTPRequest& request) {
  const HttpHeaders h = request.responseHeaders();
  const QString cacheControl = h.value(QStringLiteral("Cache-Control")).toLower();
  const QString pragma = h.value(QStringLiteral("Pragma")).toLower();
  return !cacheControl.contains(QLatin1String("no-cache")) && !cacheControl.contains(QLatin1String("no-store")) &&
         !pragma.contains(QLatin1String("no-cache"));
}

// Nothing is stored without a storage path, on error, with no response headers, under the
// do-not-write bit, for statuses outside 200, 301, 302, 303 and 307, or when the server forbids
// caching while the cache respects its headers.
void HRDownloadCache::storeResponseForRequest(const HRHTTPRequest& request, double maxAge) {
  std::lock_guard lock(accessLock_);
  if (storagePath_.isEmpty() || request.error() || request.responseHeaders().isEmpty()) return;
  if (request.cachePolicy() & HRDoNotWriteToCacheCachePolicy) return;
  const int status = request.responseStatusCode();
  if (status != 200 && status != 301 && status != 302 && status != 303 && status != 307) return;
  if (shouldRespectCacheControlHeaders_ && !serverAllowsResponseCachingForRequest(request)) return;

  const QUrl url = request.url();
  const int storage = request.cacheStoragePolicy();
  const QString headersPath = pathIn(storage, keyForURL(url) + '.' + kHeadersExtension);
  const QString dataPath = pathIn(storage, keyForURL(url) + '.' + fileExtensionForURL(url));

  HttpHeaders stored;
  for (const auto& [name, value] : request.responseHeaders().fields()) {
    if (neverStored(name)) continue;
    // The body is kept inflated.
    if (request.isResponseCompressed() && name.compare(QLatin1String("Content-Encoding"), Qt::CaseInsensitive) == 0)
      continue;
    stored.append(name, value);
  }
  // The expiry is stored as seconds since the epoch with three decimals, so 1500 ms becomes
  // "1.500".
  const QDateTime expires = HRHTTPRequest::expiryDateForRequest(request, maxAge);
  if (expires.isValid()) stored.set(kExpiresKey, QString::number(expires.toMSecsSinceEpoch() / 1000.0, 'f', 3));
  stored.set(kStatusKey, QString::number(status == 304 ? 200 : status));
  // If the headers cannot be written, the body is not written either.
  if (!writeHeaders(headersPath, stored)) return;

  if (!request.downloadDestinationPath().isEmpty()) {
    // The old file is removed first because QFile::copy does not replace an existing file.
    QFile::remove(dataPath);
    QFile::copy(request.downloadDestinationPath(), dataPath);
  } else {
    writeFileAtomically(dataPath, request.responseData());
  }
}

// Rewrites whichever headers file findFile finds. Without a valid expiry the key is removed, so
// isCachedDataCurrentForRequest then fails its expiry parse and reports stale while cache-control
// headers are respected.
void HRDownloadCache::updateExpiryForRequest(const HRHTTPRequest& request, double maxAge) {
  std::lock_guard lock(accessLock_);
  const QString path = pathToCachedResponseHeadersForURL(request.url());
  if (path.isEmpty()) return;
  HttpHeaders headers = readHeaders(path);
  const QDateTime expires = HRHTTPRequest::expiryDateForRequest(request, maxAge);
  if (expires.isValid())
    headers.set(kExpiresKey, QString::number(expires.toMSecsSinceEpoch() / 1000.0, 'f', 3));
  else
    headers.remove(kExpiresKey);
  writeHeaders(path, headers);
}

// A 304 answer counts as current without checking expiry. Otherwise, when fresh headers exist,
// both Etag and Last-Modified must be present in them and equal to the cached ones. For example, a
// fresh Etag with no Last-Modified gives false.
bool HRDownloadCache::isCachedDataCurrentForRequest(const HRHTTPRequest& request) {
  std::lock_guard lock(accessLock_);
  const HttpHeaders cached = cachedResponseHeadersForURL(request.url());
  if (cached.isEmpty()) return false;
  if (request.responseStatusCode() == 304) return true;
  const HttpHeaders fresh = request.responseHeaders();
  if (!fresh.isEmpty()) {
    for (const char* name : {"Etag", "Last-Modified"}) {
      const QString now = fresh.value(QLatin1String(name));
      if (now.isEmpty() || now != cached.value(QLatin1String(name))) return false;
    }
  }
  if (shouldRespectCacheControlHeaders_) {
    bool ok = false;
    const double expires = cached.value(kExpiresKey).toDouble(&ok);
    // A missing or unparsable expiry counts as stale, as does one earlier than now.
    if (!ok || QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(expires * 1000)) < QDateTime::currentDateTimeUtc())
      return false;
  }
  return true;
}

// The bits are tested in order: do-not-read refuses, don't-load accepts even with nothing cached,
// and then cached headers must exist. For example, 4|64 on a completed request with cached headers
// returns true at the fallback test. 8 with no response headers yet returns false, so the server
// is asked first.
bool HRDownloadCache::canUseCachedDataForRequest(const HRHTTPRequest& request) {
  std::lock_guard lock(accessLock_);
  const int policy = request.cachePolicy();
  if (policy & HRDoNotReadFromCacheCachePolicy) return false;
  if (policy & HRDontLoadCachePolicy) return true;
  if (cachedResponseHeadersForURL(request.url()).isEmpty()) return false;
  if (policy & HROnlyLoadIfNotCachedCachePolicy) return true;
  if (request.complete() && (policy & HRFallbackToCacheIfLoadFailsCachePolicy)) return true;
  if (!(policy & (HRAskServerIfModifiedWhenStaleCachePolicy | HRAskServerIfModifiedCachePolicy))) return false;
  if ((policy & HRAskServerIfModifiedCachePolicy) && request.responseHeaders().isEmpty()) return false;
  return isCachedDataCurrentForRequest(request);
}

// Only plain files are listed, hidden and system ones included; subfolders are left alone. The
// first file that cannot be removed throws and leaves the files after it in place.
void HRDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy) {
  std::lock_guard lock(accessLock_);
  if (storagePath_.isEmpty()) return;
  const QString folder =
      storagePath_ + '/' + (storagePolicy == HRCachePermanentlyCacheStoragePolicy ? kPermanentStore : kSessionStore);
  QDir dir(folder);
  if (!dir.exists()) return;
  const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  if (!dir.isReadable())
    throw HRException(QStringLiteral("FailedToTraverseCacheDirectory"),
                      QStringLiteral("Listing cache directory failed at path '%1'").arg(folder));
  for (const QFileInfo& f : files)
    if (!QFile::remove(f.absoluteFilePath()))
      throw HRException(QStringLiteral("FailedToRemoveCacheFile"),
                        QStringLiteral("Failed to remove cached data at path '%1'").arg(f.absoluteFilePath()));
}

}  // namespace tessaly
