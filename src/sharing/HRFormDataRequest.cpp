/*
 * Builds a POST body from form values and from file or data parts, either URL-encoded or
 * multipart/form-data. Values and parts are collected in postData_ and fileData_ under
 * cancelledLock_. buildPostBody, which runs only until haveBuiltPostBodyFlag is set, picks the
 * format, adds Content-Type and appends the pieces before handing over to the base buildPostBody.
 * Any file or data part forces multipart and streaming from disk. Text is encoded with
 * stringEncoding_, which is UTF-8 unless changed.
 */
#include "sharing/HRFormDataRequest.h"

#include "sharing/HRTextEncoding.h"
#include "sharing/SharingConstants.h"

#include <QFileInfo>
#include <QUuid>

namespace tessaly {

HRFormDataRequest::HRFormDataRequest(const QUrl& url) : HRHTTPRequest(url), stringEncoding_(HRTextEncoding::kUTF8) {
  setRequestMethod(QStringLiteral("POST"));
}

std::shared_ptr<HRFormDataRequest> HRFormDataRequest::requestWithURL(const QUrl& url) {
  return std::shared_ptr<HRFormDataRequest>(new HRFormDataRequest(url));
}

// The method is set last, so a copy keeps the source's method (for example "PUT") instead of the
// constructor's POST.
HRHTTPRequest::Ptr HRFormDataRequest::copy() const {
  std::shared_ptr<HRFormDataRequest> other(new HRFormDataRequest(url()));
  copySettingsTo(*other);
  other->postData_ = postData_;
  other->fileData_ = fileData_;
  other->postFormat_ = postFormat_;
  other->stringEncoding_ = stringEncoding_;
  other->setRequestMethod(requestMethod());
  return other;
}

// Null or invalid values are skipped. Values are stored as their toString() text, and repeated
// keys are kept in the order they were added.
void HRFormDataRequest::addPostValue(const QVariant& value, const QString& key) {
  if (value.isNull() || !value.isValid()) return;
  std::lock_guard lock(cancelledLock_);
  postData_.append({key, value.toString()});
}

// Every entry with key is removed first, so setting a null value leaves the key absent. The scope
// releases the lock before addPostValue takes it again.
void HRFormDataRequest::setPostValue(const QVariant& value, const QString& key) {
  {
    std::lock_guard lock(cancelledLock_);
    postData_.removeIf([&](const auto& entry) { return entry.first == key; });
  }
  addPostValue(value, key);
}

void HRFormDataRequest::addFile(const QString& path, const QString& key) { addFile(path, {}, {}, key); }

// The file name defaults to the file's own name, and the type falls back from the file's MIME type
// to the default content type. Only the path is kept; the file is read when the body is built.
void HRFormDataRequest::addFile(const QString& path, const QString& fileName, const QString& contentType,
                                const QString& key) {
  const QFileInfo info(path);
  if (!info.exists() || info.isDir())
    failWithError(makeError(HRInternalErrorWhileBuildingRequestType, hrtext::kNoFileExists.arg(path)));
  QString name = fileName.isEmpty() ? info.fileName() : fileName;
  QString type = contentType.isEmpty() ? mimeTypeForFileAtPath(path) : contentType;
  if (type.isEmpty()) type = hrform::kDefaultContentType;
  std::lock_guard lock(cancelledLock_);
  fileData_.append({key, name, type, path, {}});
}

void HRFormDataRequest::setFile(const QString& path, const QString& key) { setFile(path, {}, {}, key); }

void HRFormDataRequest::setFile(const QString& path, const QString& fileName, const QString& contentType,
                                const QString& key) {
  {
    std::lock_guard lock(cancelledLock_);
    fileData_.removeIf([&](const FilePart& p) { return p.key == key; });
  }
  addFile(path, fileName, contentType, key);
}

void HRFormDataRequest::addData(const QByteArray& data, const QString& key) {
  addData(data, hrform::kDefaultDataFileName, {}, key);
}

// A part with an empty path and its bytes held in data tells the multipart builder to append the
// bytes rather than a file.
void HRFormDataRequest::addData(const QByteArray& data, const QString& fileName, const QString& contentType,
                                const QString& key) {
  std::lock_guard lock(cancelledLock_);
  fileData_.append({key, fileName, contentType.isEmpty() ? hrform::kDefaultContentType : contentType, {}, data});
}

void HRFormDataRequest::setData(const QByteArray& data, const QString& key) {
  setData(data, hrform::kDefaultDataFileName, {}, key);
}

void HRFormDataRequest::setData(const QByteArray& data, const QString& fileName, const QString& contentType,
                                const QString& key) {
  {
    std::lock_guard lock(cancelledLock_);
    fileData_.removeIf([&](const FilePart& p) { return p.key == key; });
  }
  addData(data, fileName, contentType, key);
}

void HRFormDataRequest::buildPostBody() {
  std::lock_guard lock(cancelledLock_);
  if (haveBuiltPostBodyFlag()) return;
  // With no form fields at all, the base request builds its own body.
  if (postData_.isEmpty() && fileData_.isEmpty()) {
    HRHTTPRequest::buildPostBody();
    return;
  }
  if (!fileData_.isEmpty()) setShouldStreamPostDataFromDisk(true);
  if (postFormat_ == HRURLEncodedPostFormat)
    buildURLEncodedPostBody();
  else
    buildMultipartFormDataPostBody();
  HRHTTPRequest::buildPostBody();
}

void HRFormDataRequest::appendPostString(const QString& text) {
  appendPostData(HRTextEncoding::encode(text, stringEncoding_));
}

// Returns an empty string when the text cannot be encoded. For example, "a b~" becomes "a%20b%7E",
// and "é" in UTF-8 (bytes C3 A9) becomes "%C3%A9".
QString HRFormDataRequest::encodeURL(const QString& text) const {
  bool ok = false;
  const QByteArray bytes = HRTextEncoding::encode(text, stringEncoding_, &ok);
  if (!ok) return {};
  // Letters, digits, "-", "." and "_" stand as they are; every other byte
  // (the reserved characters, space, "~" and anything beyond ASCII) is escaped.
  QString out;
  out.reserve(bytes.size() * 3);
  static const char hex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_') {
      out += QChar(c);
    } else {
      out += QLatin1Char('%');
      out += QLatin1Char(hex[c >> 4]);
      out += QLatin1Char(hex[c & 15]);
    }
  }
  return out;
}

void HRFormDataRequest::buildURLEncodedPostBody() {
  // File parts cannot be URL-encoded, so the format switches to multipart for good, including for
  // later copies.
  if (!fileData_.isEmpty()) {
    postFormat_ = HRMultipartFormDataPostFormat;
    buildMultipartFormDataPostBody();
    return;
  }
  addRequestHeader(QStringLiteral("Content-Type"),
                   hrform::kURLEncodedContentType.arg(HRTextEncoding::ianaName(stringEncoding_)));
  // Pairs are joined with "&" and no "&" follows the last one, for example "k1=v1&k2=v2".
  for (qsizetype i = 0; i < postData_.size(); ++i) {
    const auto& [key, value] = postData_[i];
    appendPostString(encodeURL(key) + QLatin1Char('=') + encodeURL(value) +
                     (i + 1 < postData_.size() ? QStringLiteral("&") : QString()));
  }
}

// The boundary is built from an upper-case random UUID. Separators go only between parts, since
// the closing boundary follows the last one.
void HRFormDataRequest::buildMultipartFormDataPostBody() {
  const QString boundary = hrform::kBoundaryFormat.arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  addRequestHeader(QStringLiteral("Content-Type"),
                   hrform::kMultipartContentType.arg(HRTextEncoding::ianaName(stringEncoding_), boundary));
  appendPostString(hrform::kOpeningBoundary.arg(boundary));
  const QString separator = hrform::kSeparator.arg(boundary);
  for (qsizetype i = 0; i < postData_.size(); ++i) {
    appendPostString(hrform::kValueDisposition.arg(postData_[i].first));
    appendPostString(postData_[i].second);
    if (i + 1 < postData_.size() || !fileData_.isEmpty()) appendPostString(separator);
  }
  for (qsizetype i = 0; i < fileData_.size(); ++i) {
    const FilePart& part = fileData_[i];
    appendPostString(hrform::kFileDisposition.arg(part.key, part.fileName));
    appendPostString(hrform::kFileContentType.arg(part.contentType));
    if (!part.path.isEmpty())
      appendPostDataFromFile(part.path);
    else
      appendPostData(part.data);
    if (i + 1 < fileData_.size()) appendPostString(separator);
  }
  appendPostString(hrform::kClosingBoundary.arg(boundary));
}

}  // namespace tessaly
