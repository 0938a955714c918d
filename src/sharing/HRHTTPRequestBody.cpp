// Request bodies: kept in memory, or streamed from disk as a list of file
// ranges (the request's own body file for bytes appended as data, and the
// files appended by path, which are read while sending rather than copied).

#include "sharing/HRHTTPRequest.h"

#include "sharing/HRDataDecompressor.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/HRInputStream.h"
#include "sharing/SharingConstants.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace tessaly {

namespace {
// Chunk size, 256 KiB, used both when copying a file into the in-memory body and when feeding the
// compressor in buildPostBody.
constexpr qint64 kBodyFileChunk = 262144;
}

void HRHTTPRequest::setPostBody(const QByteArray& body) {
  std::lock_guard lock(cancelledLock_);
  postBody_ = body;
  // A request with a non-empty body gives up on reusing its connection.
  if (!body.isEmpty()) shouldAttemptPersistentConnection_ = false;
}

// Prepares whichever body store is in use: the body file and its write stream when streaming from
// disk, otherwise a non-null in-memory body. Each append method calls it first, so it must be
// cheap to repeat.
void HRHTTPRequest::setupPostBody() {
  if (shouldStreamPostDataFromDisk_) {
    // A temporary file is created only when no body path was set beforehand, and only such a file
    // is marked for deletion by removeTemporaryUploadFile.
    if (postBodyFilePath_.isEmpty()) {
      QString why;
      postBodyFilePath_ = hrdetail::createUniqueTemporaryFile(&why);
      didCreateTemporaryPostDataFile_ = !postBodyFilePath_.isEmpty();
    }
    if (!postBodyWriteStream_ && !postBodyFilePath_.isEmpty()) {
      postBodyWriteStream_ = std::make_unique<QFile>(postBodyFilePath_);
      // Opening truncates the file, so its length and the segment list restart at zero to match.
      // If opening fails, the stream stays null and appendPostData drops data.
      if (!postBodyWriteStream_->open(QIODevice::WriteOnly | QIODevice::Truncate)) postBodyWriteStream_.reset();
      postBodyFileLength_ = 0;
      bodySegments_.clear();
    }
  } else if (postBody_.isNull()) {
    postBody_ = QByteArray("");
  }
}

void HRHTTPRequest::appendPostData(const QByteArray& data) {
  std::lock_guard lock(cancelledLock_);
  setupPostBody();
  if (data.isEmpty()) return;
  if (shouldStreamPostDataFromDisk_) {
    if (!postBodyWriteStream_) return;
    postBodyWriteStream_->write(data);
    // Consecutive data appends grow one body-file segment. Example: segments [{body,0,10}] and
    // length 10; appending 5 bytes gives {body,0,15}. If a file segment was appended in between,
    // the last path differs, so {body,10,5} is added instead and order is kept.
    if (!bodySegments_.isEmpty() && bodySegments_.last().path == postBodyFilePath_ &&
        bodySegments_.last().offset + bodySegments_.last().length == postBodyFileLength_)
      bodySegments_.last().length += data.size();
    else
      bodySegments_.append({postBodyFilePath_, postBodyFileLength_, data.size()});
    postBodyFileLength_ += data.size();
  } else {
    postBody_.append(data);
  }
}

void HRHTTPRequest::appendPostDataFromFile(const QString& path) {
  std::lock_guard lock(cancelledLock_);
  setupPostBody();
  const QFileInfo info(path);
  // Paths that are not regular files add nothing.
  if (!info.isFile()) return;
  if (shouldStreamPostDataFromDisk_) {
    // Read while sending: a movie is never copied, into memory or elsewhere.
    if (info.size() > 0) bodySegments_.append({info.absoluteFilePath(), 0, info.size()});
    return;
  }
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return;
  // In-memory mode copies the file chunk by chunk until a read returns nothing. An open failure
  // leaves the body unchanged.
  for (;;) {
    const QByteArray chunk = in.read(kBodyFileChunk);
    if (chunk.isEmpty()) break;
    postBody_.append(chunk);
  }
}

// Fixes the body's final form and length once; haveBuiltPostBody_ is set only on success, so a
// failed build can run again. The order is: close the write stream, compress if asked, set
// postLength_, then method and Content-Length.
void HRHTTPRequest::buildPostBody() {
  std::lock_guard lock(cancelledLock_);
  if (haveBuiltPostBody_) return;
  if (!postBodyFilePath_.isEmpty()) {
    if (postBodyWriteStream_) {
      // Closing flushes written data, so the file size seen below and by the sending stream is
      // complete.
      postBodyWriteStream_->close();
      postBodyWriteStream_.reset();
    }
    // No segments and no length means nothing was appended through this request. The body file is
    // then taken whole as one segment, which covers a path filled some other way.
    if (bodySegments_.isEmpty() && postBodyFileLength_ == 0) {
      const QFileInfo info(postBodyFilePath_);
      if (!info.exists()) {
        failWithError(makeError(HRFileManagementError, hrtext::kFailedToGetAttributes.arg(postBodyFilePath_),
                                Error::make(kPOSIXErrorDomain, ENOENT, QStringLiteral("No such file or directory"))));
        return;
      }
      if (info.size() > 0) bodySegments_.append({postBodyFilePath_, 0, info.size()});
    }
    if (shouldCompressRequestBody_) {
      if (compressedPostBodyFilePath_.isEmpty()) {
        // The compressed copy is made once; a later build reuses the existing file.
        compressedPostBodyFilePath_ = hrdetail::createUniqueTemporaryFile();
        QList<HRInputStream::Segment> segments;
        for (const auto& s : bodySegments_) segments.append({s.path, s.offset, s.length});
        auto in = HRInputStream::inputStreamWithSegments(segments, {});
        QFile out(compressedPostBodyFilePath_);
        auto compressor = HRDataCompressor::compressor();
        ErrorPtr err;
        if (!in || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
          err = Error::make(NetworkRequestErrorDomain, HRCompressionError,
                            hrtext::kCompressionRead.arg(postBodyFilePath_));
        } else {
          QByteArray buffer(kBodyFileChunk, Qt::Uninitialized);
          qint64 left = in->size();
          // left counts the body bytes not yet read, and the compressor is told it has the last
          // piece when left reaches zero. Example: 600000 bytes are read as 262144, 262144 and
          // 75712, and only the third call is final. The do-while still makes one final call for
          // an empty body.
          do {
            const qint64 n = in->read(buffer.data(), kBodyFileChunk);
            if (n < 0) {
              err = Error::make(NetworkRequestErrorDomain, HRCompressionError,
                                hrtext::kCompressionRead.arg(postBodyFilePath_));
              break;
            }
            left -= n;
            const QByteArray piece = compressor->compressBytes(buffer.constData(), n, &err, left <= 0);
            if (err) break;
            if (out.write(piece) != piece.size()) {
              err = Error::make(NetworkRequestErrorDomain, HRCompressionError,
                                hrtext::kCompressionWrite.arg(postBodyFilePath_, compressedPostBodyFilePath_));
              break;
            }
          } while (left > 0);
        }
        if (err) {
          failWithError(err);
          return;
        }
      }
      const QFileInfo info(compressedPostBodyFilePath_);
      if (!info.exists()) {
        failWithError(makeError(HRFileManagementError, hrtext::kFailedToGetAttributes.arg(compressedPostBodyFilePath_)));
        return;
      }
      // The length sent is the compressed file's size, not the sum of the segments.
      postLength_ = static_cast<unsigned long long>(info.size());
    } else {
      qint64 total = 0;
      for (const auto& s : bodySegments_) total += s.length;
      postLength_ = static_cast<unsigned long long>(total);
    }
  } else if (shouldCompressRequestBody_) {
    ErrorPtr err;
    compressedPostBody_ = HRDataCompressor::compressData(postBody_, &err);
    if (err) {
      failWithError(err);
      return;
    }
    postLength_ = static_cast<unsigned long long>(compressedPostBody_.size());
  } else {
    postLength_ = static_cast<unsigned long long>(postBody_.size());
  }
  if (postLength_ > 0) {
    // A body cannot go out with these methods, so they become POST.
    if (requestMethod_ == QLatin1String("GET") || requestMethod_ == QLatin1String("DELETE") ||
        requestMethod_ == QLatin1String("HEAD"))
      setRequestMethod(QStringLiteral("POST"));
    addRequestHeader(QStringLiteral("Content-Length"), QString::number(postLength_));
  }
  haveBuiltPostBody_ = true;
}

// Gives the send path a stream over the body, matching what buildPostBody measured. It uses the
// compressed file whole, or else the recorded segments, or else the compressed or plain bytes in
// memory. Returns nullptr when there is no body.
std::shared_ptr<HttpBodySource> HRHTTPRequest::makeBodySource() {
  if (shouldStreamPostDataFromDisk_ && !postBodyFilePath_.isEmpty() && QFile::exists(postBodyFilePath_)) {
    QList<HRInputStream::Segment> segments;
    if (shouldCompressRequestBody_ && !compressedPostBodyFilePath_.isEmpty() && QFile::exists(compressedPostBodyFilePath_)) {
      segments.append({compressedPostBodyFilePath_, 0, QFileInfo(compressedPostBodyFilePath_).size()});
    } else {
      for (const auto& s : bodySegments_) segments.append({s.path, s.offset, s.length});
    }
    return HRInputStream::inputStreamWithSegments(segments, self());
  }
  if (!postBody_.isEmpty()) {
    const QByteArray& data =
        shouldCompressRequestBody_ && !compressedPostBody_.isEmpty() ? compressedPostBody_ : postBody_;
    return HRInputStream::inputStreamWithData(data, self());
  }
  return nullptr;
}

bool HRHTTPRequest::removeFileReportingFailure(const QString& path) {
  QFile file(path);
  // A file that is already gone counts as removed.
  if (!file.exists() || file.remove()) return true;
  failWithError(makeError(HRFileManagementError, hrtext::kFailedToDeleteFile.arg(path),
                          Error::make(kPOSIXErrorDomain, static_cast<int>(file.error()), file.errorString())));
  return false;
}

void HRHTTPRequest::removeTemporaryUploadFile() {
  // Only a body file this request made is its to delete.
  if (postBodyFilePath_.isEmpty() || !didCreateTemporaryPostDataFile_) return;
  postBodyWriteStream_.reset();
  removeFileReportingFailure(postBodyFilePath_);
  postBodyFilePath_.clear();
  didCreateTemporaryPostDataFile_ = false;
}

void HRHTTPRequest::removeTemporaryCompressedUploadFile() {
  if (compressedPostBodyFilePath_.isEmpty()) return;
  removeFileReportingFailure(compressedPostBodyFilePath_);
  compressedPostBodyFilePath_.clear();
}

QString HRHTTPRequest::mimeTypeForFileAtPath(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  static QMimeDatabase db;
  // Only the extension is checked, not the contents. The database is shared by all calls.
  const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  // An unknown or generic type falls back to kDefaultContentType. A missing file returns an empty
  // string.
  return type.isValid() && !type.isDefault() ? type.name() : hrform::kDefaultContentType;
}

}  // namespace tessaly
