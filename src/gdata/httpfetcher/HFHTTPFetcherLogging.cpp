// The fetchers' debug log: off unless switched on with
// HFHTTPFetcher::setLoggingEnabled(). Each fetch, redirect and failure is
// appended to one text file per process in the log folder. Secrets never
// reach the file: token, secret, password and code values and every
// "Authorization" value are written as "_snip_".

#include "gdata/httpfetcher/HFHTTPFetcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <mutex>

namespace tessaly {

namespace {

// One lock guards the four settings below, the chosen file name among them, and each append to the
// file. Entries written from several threads therefore go to one file per process and do not
// interleave.
std::mutex logMutex;
bool loggingEnabled = false;
QString loggingFolder;
QString logFileName;

// This is the most of a text body copied into an entry. For example, a 70,000-byte JSON answer
// logs its first 65,536 bytes, then "<<4464 more bytes>>".
constexpr qsizetype kMaxLoggedBody = 64 * 1024;

// A body with no content type, or with a type naming text, JSON, XML or form encoding, is logged
// as UTF-8 text with its secrets snipped. Any other body shows only its size and type. An empty
// body gives an empty string.
QString bodyForLog(const QByteArray& body, const QString& contentType) {
  if (body.isEmpty()) return {};
  const QString type = contentType.toLower();
  const bool text = type.isEmpty() || type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("json")) ||
                    type.contains(QLatin1String("xml")) || type.contains(QLatin1String("x-www-form-urlencoded"));
  if (!text) return QStringLiteral("<<%1 bytes of %2>>").arg(body.size()).arg(contentType);
  QString out = QString::fromUtf8(body.left(kMaxLoggedBody));
  if (body.size() > kMaxLoggedBody) out += QStringLiteral("\n<<%1 more bytes>>").arg(body.size() - kMaxLoggedBody);
  return HFHTTPFetcher::snippedTextForLog(out);
}

// Each header becomes an indented "name: value" line. The five names below, matched without regard
// to case, always get "_snip_". Other values keep everything but the secret-looking parts.
QString headersForLog(const HttpHeaders& headers) {
  QString out;
  for (const auto& [name, value] : headers.fields()) {
    const bool secret = name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("Set-Cookie"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("X-GData-Key"), Qt::CaseInsensitive) == 0;
    out += QStringLiteral("  %1: %2\n").arg(name, secret ? QStringLiteral("_snip_") : HFHTTPFetcher::snippedTextForLog(value));
  }
  return out;
}

}  // namespace

void HFHTTPFetcher::setLoggingEnabled(bool on) {
  std::lock_guard lock(logMutex);
  loggingEnabled = on;
}

bool HFHTTPFetcher::isLoggingEnabled() {
  std::lock_guard lock(logMutex);
  return loggingEnabled;
}

void HFHTTPFetcher::setLoggingDirectory(const QString& path) {
  std::lock_guard lock(logMutex);
  loggingFolder = path;
}

// The folder that was set, else a HFHTTPDebugLogs folder on the desktop.
QString HFHTTPFetcher::loggingDirectory() {
  std::lock_guard lock(logMutex);
  if (!loggingFolder.isEmpty()) return loggingFolder;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).filePath(QStringLiteral("HFHTTPDebugLogs"));
}

// Two passes. The first keeps each listed key and its "=" or ":" separator, but replaces the value
// up to the next &, quote, space, comma or }. For example, "code=abc&state=x" becomes
// "code=_snip_&state=x". The second replaces the rest of any "Authorization:" line.
QString HFHTTPFetcher::snippedTextForLog(const QString& text) {
  // Form fields, JSON members and query parameters that carry secrets.
  static const QRegularExpression secretValue(
      QStringLiteral("(\\b(?:access_token|refresh_token|id_token|client_secret|code_verifier|code|Passwd|password|Auth|token)"
                     "\"?\\s*[=:]\\s*\"?)([^&\"\\s,}]+)"));
  static const QRegularExpression authorization(QStringLiteral("(Authorization:\\s*)([^\\r\\n]+)"),
                                                QRegularExpression::CaseInsensitiveOption);
  QString out = text;
  out.replace(secretValue, QStringLiteral("\\1_snip_"));
  out.replace(authorization, QStringLiteral("\\1_snip_"));
  return out;
}

// The entry is built before the lock is taken and appended under it. Nothing is written when
// logging is off, there is no request, or the folder cannot be made.
void HFHTTPFetcher::logFetchWithError(const ErrorPtr& error) {
  if (!isLoggingEnabled() || !request_) return;
  const QString folder = loggingDirectory();
  if (!QDir().mkpath(folder)) return;

  QString entry;
  entry += QStringLiteral("---- %1 %2\n").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), comment_);
  entry += QStringLiteral("%1 %2\n").arg(request_->HTTPMethod(),
                                          snippedTextForLog(request_->URL().toString(QUrl::FullyEncoded)));
  entry += headersForLog(request_->allHTTPHeaderFields());
  if (!request_->HTTPBody().isEmpty())
    entry += QStringLiteral("request body:\n%1\n")
                 .arg(bodyForLog(request_->HTTPBody(), request_->valueForHTTPHeaderField(QStringLiteral("Content-Type"))));
  else if (request_->HTTPBodyStream())
    entry += QStringLiteral("<<Uploaded stream log unavailable without HFReadMonitorInputStream>>\n");
  // The answer part appears only once a response has arrived.
  if (response_) {
    entry += QStringLiteral("response %1\n").arg(response_->statusCode());
    entry += headersForLog(response_->allHeaderFields());
    if (!downloadedData_.isEmpty())
      entry += QStringLiteral("response body:\n%1\n")
                   .arg(bodyForLog(downloadedData_, response_->valueForHeaderField(QStringLiteral("Content-Type"))));
  }
  // The error gives only its domain and code, so no server text reaches the file.
  if (error) entry += QStringLiteral("error: %1 %2\n").arg(error->domain()).arg(error->code());

  std::lock_guard lock(logMutex);
  // The file name is chosen once, at the first entry, from the application name (spaces as
  // underscores) and the current time. Every later entry appends to that file.
  if (logFileName.isEmpty()) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("M-dd_hh-mm-ssa"));
    logFileName = QStringLiteral("%1_log_%2.txt").arg(QCoreApplication::applicationName().replace(QLatin1Char(' '), QLatin1Char('_')), stamp);
  }
  QFile file(QDir(folder).filePath(logFileName));
  // A file that cannot be opened drops the entry without any report.
  if (!file.open(QIODevice::Append | QIODevice::Text)) return;
  // The log holds request details: readable by the user alone.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(entry.toUtf8());
}

}  // namespace tessaly
