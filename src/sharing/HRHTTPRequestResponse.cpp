// Response bodies: kept in memory (within a size limit) or written to a file
// (with resume), or handed to a data receiver; gzip answers inflated as they
// arrive or when asked.

#include "sharing/HRHTTPRequest.h"

#include "platform/http/HttpBodyBuffer.h"
#include "platform/http/HttpContentDecoding.h"
#include "sharing/HRDataDecompressor.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/SharingConstants.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace tessaly {

bool HRHTTPRequest::isResponseCompressed() const {
  return responseHeaders_.value(QStringLiteral("Content-Encoding")).contains(QLatin1String("gzip"), Qt::CaseInsensitive);
}

QByteArray HRHTTPRequest::responseData() const {
  if (isResponseCompressed() && shouldWaitToInflateCompressedResponses_) {
    // The compressed body and its inflated form are held together: both
    // count against the limit (checked when the answer completed).
    ErrorPtr error;
    const QByteArray inflated = HRDataDecompressor::uncompressData(
        rawResponseData_, &error,
        maxResponseDataSize_ > 0 ? std::max<qint64>(0, maxResponseDataSize_ - rawResponseData_.size()) : -1);
    return error ? QByteArray() : inflated;
  }
  return rawResponseData_;
}

QString HRHTTPRequest::unreadableContentCoding() const {
  const QStringList codings = httpContentCodings(responseHeaders_);
  if (codings.isEmpty() || codings == QStringList{QStringLiteral("gzip")} ||
      codings == QStringList{QStringLiteral("x-gzip")})
    return {};
  return codings.join(QStringLiteral(", "));
}

ErrorPtr HRHTTPRequest::responseTooLargeError() const {
  return makeError(HRResponseTooLargeErrorType, hrtext::kResponseTooLargeFrom.arg(url_.host()).arg(maxResponseDataSize_),
                   Error::make(kPOSIXErrorDomain, EFBIG, hrtext::kResponseTooLarge.arg(maxResponseDataSize_)));
}

ErrorPtr HRHTTPRequest::inflatedDownloadTooLargeError() const {
  return makeError(HRResponseTooLargeErrorType,
                   hrtext::kInflatedDownloadTooLargeFrom.arg(url_.host()).arg(maxInflatedDownloadSize_),
                   Error::make(kPOSIXErrorDomain, EFBIG, hrtext::kInflatedDownloadTooLarge.arg(maxInflatedDownloadSize_)));
}

ErrorPtr HRHTTPRequest::checkCompressedBody() const {
  if (!isResponseCompressed() || needsRedirect_ || authenticationNeeded_ != 0) return nullptr;
  if (!shouldWaitToInflateCompressedResponses_) {
    // Inflated as it came: the compressed stream must have come to its end.
    if (dataDecompressor_ && !dataDecompressor_->isComplete()) return HRDataDecompressor::truncatedError();
    return nullptr;
  }
  // A download file is inflated when it is finished, which finds its own
  // faults; a body handed to a receiver is not kept.
  if (!downloadDestinationPath_.isEmpty() || rawResponseData_.isEmpty()) return nullptr;
  // Inflated once, keeping nothing, so that responseData() cannot come up
  // short or empty after a success.
  // responseData() holds the inflated body beside the compressed one: the
  // two together must fit the limit.
  const qint64 limit = maxResponseDataSize_;
  qint64 total = rawResponseData_.size();
  bool tooLarge = false;
  ErrorPtr error;
  auto decompressor = HRDataDecompressor::decompressor();
  decompressor->uncompressBytes(rawResponseData_.constData(), rawResponseData_.size(),
                                [&](const char*, qsizetype n) {
                                  total += n;
                                  tooLarge = limit > 0 && total > limit;
                                  return !tooLarge;
                                },
                                &error);
  if (tooLarge) return responseTooLargeError();
  if (error) return error;
  if (!decompressor->isComplete()) return HRDataDecompressor::truncatedError();
  return nullptr;
}

void HRHTTPRequest::handleBytesAvailable(const QByteArray& bytes) {
  std::unique_lock lock(cancelledLock_);
  if (complete_ || cancelled_ || bytes.isEmpty()) return;
  auto keep = self();
  if (!needsRedirect_ && authenticationNeeded_ == 0) {
    // A body this request cannot decode is refused at its first byte, never
    // handed on as the answer.
    if (const QString coding = unreadableContentCoding(); !coding.isEmpty()) {
      cancelLoad();
      failWithError(makeError(HRUnsupportedContentEncodingErrorType,
                              hrtext::kUnsupportedContentEncoding.arg(url_.host(), coding)));
      return;
    }
  }

  const bool inflating = isResponseCompressed() && !shouldWaitToInflateCompressedResponses_;
  const bool keepNothing = needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_;
  const bool toReceiver = delegateAnswersData_ || static_cast<bool>(blocks_->dataReceived);
  const bool toFile = !toReceiver && !downloadDestinationPath_.isEmpty();

  auto openStream = [&](std::unique_ptr<QFile>& stream, QString& path) {
    if (stream) return true;
    bool append = false;
    if (path.isEmpty()) {
      path = hrdetail::createUniqueTemporaryFile();
      if (path.isEmpty()) return false;
    } else if (allowResumeForFileDownloads_ && messageHeaders_.contains(QStringLiteral("Range"))) {
      if (responseHeaders_.contains(QStringLiteral("Content-Range"))) {
        append = true;
      } else if (&stream == &fileDownloadOutputStream_) {
        // The server ignored the range: the whole body comes again.
        incrementDownloadSizeBy(-static_cast<long long>(partialDownloadSize_));
        partialDownloadSize_ = 0;
      }
    }
    stream = std::make_unique<QFile>(path);
    return stream->open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate));
  };
  bool tooLarge = false;
  bool fileTooLarge = false;
  bool writeFailed = false;
  // Takes the body as the owner gets it (inflated, when inflating).
  auto deliver = [&](const char* data, qsizetype length) {
    if (keepNothing) return true;
    if (toReceiver) {
      reportData(QByteArray(data, length));
      return true;
    }
    if (!toFile) {
      // An answer held in memory has a ceiling; larger ones belong in a file.
      if (!appendBodyWithinLimit(rawResponseData_, data, length, maxResponseDataSize_)) {
        tooLarge = true;
        return false;
      }
      return true;
    }
    writeFailed = !openStream(inflatedFileDownloadOutputStream_, temporaryUncompressedDataDownloadPath_);
    if (writeFailed) return false;
    // A small compressed answer must not fill the disk either.
    if (maxInflatedDownloadSize_ > 0 && inflatedFileDownloadOutputStream_->size() + length > maxInflatedDownloadSize_) {
      fileTooLarge = true;
      return false;
    }
    writeFailed = inflatedFileDownloadOutputStream_->write(data, length) != length;
    return !writeFailed;
  };
  auto failWriting = [&] {
    // A full disk must not pass for a finished download.
    const QString path = temporaryFileDownloadPath_;
    cancelLoad();
    failWithError(makeError(HRFileManagementError, hrtext::kFailedToWriteFile.arg(path)));
  };

  if (toFile && !keepNothing) {
    if (!openStream(fileDownloadOutputStream_, temporaryFileDownloadPath_) ||
        fileDownloadOutputStream_->write(bytes) != bytes.size())
      return failWriting();
  }
  bool delivered = true;
  ErrorPtr inflateError;
  if (inflating) {
    if (!dataDecompressor_) dataDecompressor_ = HRDataDecompressor::decompressor();
    delivered = dataDecompressor_->uncompressBytes(bytes.constData(), bytes.size(), deliver, &inflateError);
  } else if (!toFile) {
    delivered = deliver(bytes.constData(), bytes.size());
  }
  if (!delivered) {
    if (tooLarge) {
      cancelLoad();
      failWithError(responseTooLargeError());
    } else if (fileTooLarge) {
      // Nothing of it is kept, not even for a resume: it would come again.
      cancelLoad();
      removeTemporaryDownloadFile();
      failWithError(inflatedDownloadTooLargeError());
    } else if (writeFailed) {
      failWriting();
    } else {
      failWithError(inflateError);
    }
    return;
  }
  totalBytesRead_ += static_cast<unsigned long long>(bytes.size());
  lastActivityTime_ = QDateTime::currentDateTimeUtc();
  incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(bytes.size()));
  performThrottling();
}

void HRHTTPRequest::closeDownloadFiles() {
  if (fileDownloadOutputStream_) {
    fileDownloadOutputStream_->close();
    fileDownloadOutputStream_.reset();
  }
  if (inflatedFileDownloadOutputStream_) {
    inflatedFileDownloadOutputStream_->close();
    inflatedFileDownloadOutputStream_.reset();
  }
}

void HRHTTPRequest::finishDownloadFile(ErrorPtr* fileError) {
  if (temporaryFileDownloadPath_.isEmpty()) return;
  closeDownloadFiles();
  if (needsRedirect_ && shouldRedirect_ && allowResumeForFileDownloads_) return;
  auto moveFailed = [&](const QString& from, QFile& file) {
    return makeError(HRFileManagementError, hrtext::kFailedToMoveFile.arg(from, downloadDestinationPath_),
                     Error::make(kPOSIXErrorDomain, static_cast<int>(file.error()), file.errorString()));
  };
  if (isResponseCompressed()) {
    if (shouldWaitToInflateCompressedResponses_) {
      // Inflated beside, so that a corrupt or oversized body leaves neither
      // a partial file nor a lost earlier one at the destination.
      ErrorPtr error;
      temporaryUncompressedDataDownloadPath_ = hrdetail::createUniqueTemporaryFile();
      if (temporaryUncompressedDataDownloadPath_.isEmpty()) {
        *fileError = makeError(HRFileManagementError, hrtext::kFailedToWriteFile.arg(downloadDestinationPath_));
      } else if (!HRDataDecompressor::uncompressDataFromFile(temporaryFileDownloadPath_,
                                                             temporaryUncompressedDataDownloadPath_, &error,
                                                             maxInflatedDownloadSize_ > 0 ? maxInflatedDownloadSize_ : -1)) {
        *fileError = HRDataDecompressor::isTooLargeError(error) ? inflatedDownloadTooLargeError() : error;
      }
    }
    if (!*fileError) {
      QFile::remove(downloadDestinationPath_);
      QFile inflatedFile(temporaryUncompressedDataDownloadPath_);
      if (!inflatedFile.rename(downloadDestinationPath_))
        *fileError = moveFailed(temporaryUncompressedDataDownloadPath_, inflatedFile);
      else
        temporaryUncompressedDataDownloadPath_.clear();
    }
    removeTemporaryUncompressedDownloadFile();
    removeTemporaryDownloadFile();
  } else {
    QFile existing(downloadDestinationPath_);
    if (existing.exists() && !existing.remove()) {
      *fileError = makeError(HRFileManagementError, hrtext::kFailedToDeleteFile.arg(downloadDestinationPath_),
                             Error::make(kPOSIXErrorDomain, static_cast<int>(existing.error()), existing.errorString()));
      return;
    }
    QFile temporary(temporaryFileDownloadPath_);
    if (!temporary.rename(downloadDestinationPath_)) *fileError = moveFailed(temporaryFileDownloadPath_, temporary);
    temporaryFileDownloadPath_.clear();
  }
}

void HRHTTPRequest::updatePartialDownloadSize() {
  if (!allowResumeForFileDownloads_ || downloadDestinationPath_.isEmpty() || temporaryFileDownloadPath_.isEmpty() ||
      !QFile::exists(temporaryFileDownloadPath_))
    return;
  const QFileInfo info(temporaryFileDownloadPath_);
  if (!info.isReadable()) {
    failWithError(makeError(HRFileManagementError, hrtext::kFailedToGetAttributes.arg(temporaryFileDownloadPath_)));
    return;
  }
  partialDownloadSize_ = static_cast<unsigned long long>(info.size());
}

void HRHTTPRequest::removeTemporaryDownloadFile() {
  if (temporaryFileDownloadPath_.isEmpty()) return;
  removeFileReportingFailure(temporaryFileDownloadPath_);
  temporaryFileDownloadPath_.clear();
}

void HRHTTPRequest::removeTemporaryUncompressedDownloadFile() {
  if (temporaryUncompressedDataDownloadPath_.isEmpty()) return;
  removeFileReportingFailure(temporaryUncompressedDataDownloadPath_);
  temporaryUncompressedDataDownloadPath_.clear();
}

}  // namespace tessaly
