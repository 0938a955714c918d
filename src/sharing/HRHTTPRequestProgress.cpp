// Byte counts and progress reports, and the process-wide bandwidth meter
// (with an optional limit, which nothing in the application sets).

#include "sharing/HRHTTPRequest.h"

#include "platform/http/HttpTransfer.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/HRNetworkQueue.h"

#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <numeric>

namespace tessaly {

using hrdetail::globals;

namespace {

// progress / total as a fraction in 0..1; nothing to do counts as done.
float fractionOf(long long progress, long long total) {
  // A total of zero or less means there is nothing to move, so the fraction is full. With progress
  // 50 of 200 it gives 0.25, and 300 of 200 is clamped to 1.0.
  if (total <= 0) return 1.0f;
  return static_cast<float>(std::clamp(static_cast<double>(progress) / static_cast<double>(total), 0.0, 1.0));
}

// Process-wide bandwidth meter. Its fields are guarded by its own mutex, and every caller takes
// that mutex before touching them.
struct Meter {
  std::mutex lock;
  // Zero means no limit.
  unsigned long maxBandwidthPerSecond = 0;
  unsigned long bandwidthUsedInLastSecond = 0;
  // The end of the current one-second measuring window.
  QDateTime bandwidthMeasurementDate;
  // Per-second byte totals for the recent windows; it holds at most six after each record.
  std::deque<unsigned long> bandwidthUsageTracker;
  unsigned long averageBandwidthUsedPerSecond = 0;
  // When reads may start again after going over the limit.
  QDateTime throttleWakeUpTime;

  // Closes the window that has passed and moves the meter on to a new one-second window.
  void recordBandwidthUsage() {
    // An idle second drops the whole history, so the average starts over from this window.
    if (bandwidthUsedInLastSecond == 0) {
      bandwidthUsageTracker.clear();
    } else {
      const QDateTime now = QDateTime::currentDateTimeUtc();
      // This is negative when the window ended in the past. Each pop adds one second, so every
      // whole second that went unrecorded drops one old total. For a window that ended 2.5s ago,
      // the interval runs -2.5, -1.5, -0.5, 0.5, which gives three pops. The pops also keep at
      // most five totals before the push.
      double interval = bandwidthMeasurementDate.isValid() ? now.msecsTo(bandwidthMeasurementDate) / 1000.0 : 0.0;
      while ((interval < 0 || bandwidthUsageTracker.size() >= 6) && !bandwidthUsageTracker.empty()) {
        bandwidthUsageTracker.pop_front();
        interval += 1;
      }
    }
    bandwidthUsageTracker.push_back(bandwidthUsedInLastSecond);
    bandwidthMeasurementDate = QDateTime::currentDateTimeUtc().addMSecs(1000);
    bandwidthUsedInLastSecond = 0;
    const unsigned long long sum =
        std::accumulate(bandwidthUsageTracker.begin(), bandwidthUsageTracker.end(), 0ULL);
    // The push above always leaves at least one entry, so the division never divides by zero.
    averageBandwidthUsedPerSecond = static_cast<unsigned long>(sum / bandwidthUsageTracker.size());
  }

  void measureBandwidthUsage() {
    if (!bandwidthMeasurementDate.isValid() || bandwidthMeasurementDate < QDateTime::currentDateTimeUtc())
      recordBandwidthUsage();
    // The wake time is the excess as a share of the limit, counted from the window's end. With a
    // limit of 1000 and 1500 bytes used, the excess is 500, so reads wait until 0.5s after the
    // window closes.
    if (maxBandwidthPerSecond > 0 && bandwidthUsedInLastSecond > maxBandwidthPerSecond) {
      const double excess = static_cast<double>(bandwidthUsedInLastSecond - maxBandwidthPerSecond);
      throttleWakeUpTime =
          bandwidthMeasurementDate.addMSecs(static_cast<qint64>(excess / maxBandwidthPerSecond * 1000.0));
    }
  }
};

Meter& meter() {
  // Made on first use and never destroyed.
  static Meter* m = new Meter;
  return *m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Indicators

QObject* HRHTTPRequest::uploadProgressDelegate() const {
  std::lock_guard lock(cancelledLock_);
  return uploadProgressDelegate_;
}

void HRHTTPRequest::setUploadProgressDelegate(QObject* delegate) {
  std::lock_guard lock(cancelledLock_);
  uploadProgressDelegate_ = delegate;
  // The indicators are handed fractions from fractionOf, so their scale is set to run from 0 to 1.
  if (auto* p = dynamic_cast<HRProgressDelegate*>(delegate)) p->setMaxValue(1.0);
}

QObject* HRHTTPRequest::downloadProgressDelegate() const {
  std::lock_guard lock(cancelledLock_);
  return downloadProgressDelegate_;
}

void HRHTTPRequest::setDownloadProgressDelegate(QObject* delegate) {
  std::lock_guard lock(cancelledLock_);
  downloadProgressDelegate_ = delegate;
  if (auto* p = dynamic_cast<HRProgressDelegate*>(delegate)) p->setMaxValue(1.0);
}

void HRHTTPRequest::setUploadIndicator(long long progress, long long total) {
  const float fraction = fractionOf(progress, total);
  // The fraction is worked out on the calling thread. Only delivery waits for the main thread, and
  // the captured self keeps the request alive until then.
  performOnMain([self = self(), fraction] {
    // The owners first: the request's lock is never taken under progressLock.
    const Owners o = self->owners();
    std::lock_guard progressLock(globals().progressLock);
    if (auto* p = dynamic_cast<HRProgressDelegate*>(o.uploadProgress.data())) p->setProgress(fraction);
  });
}

void HRHTTPRequest::setDownloadIndicator(long long progress, long long total) {
  const float fraction = fractionOf(progress, total);
  performOnMain([self = self(), fraction] {
    const Owners o = self->owners();
    std::lock_guard progressLock(globals().progressLock);
    if (auto* p = dynamic_cast<HRProgressDelegate*>(o.downloadProgress.data())) p->setProgress(fraction);
  });
}

void HRHTTPRequest::updateProgressIndicators() {
  // A request that has a main request reports no progress of its own.
  if (hasMainRequest_) return;
  // Without accurate progress, the indicators move only once, at completion. updatedProgress_
  // stops a second report.
  if (showAccurateProgress_ || (complete_ && !updatedProgress_)) {
    updateUploadProgress();
    updateDownloadProgress();
  }
}

void HRHTTPRequest::updateUploadProgress() {
  if (cancelled_ || totalBytesSent_ == 0) return;
  // Take postLength 100000 with a first count of 32768. The indicator then reads
  // (sent-32768)/(100000-32768), so 66384 bytes sent shows 0.5.
  if (uploadBufferSize_ == 0 && totalBytesSent_ != postLength_) {
    // The first count seen while the body is still going out is what the
    // connection buffered at once; it is left out of the total so the
    // fraction follows the bytes that really left.
    uploadBufferSize_ = totalBytesSent_;
    incrementUploadSizeBy(-static_cast<long long>(uploadBufferSize_));
  }
  long long amount;
  if (showAccurateProgress_) {
    // While no earlier count is recorded and the body is still going out, nothing is reported.
    if (lastBytesSent_ == 0 && totalBytesSent_ < postLength_) return;
    amount = static_cast<long long>(totalBytesSent_) - static_cast<long long>(lastBytesSent_);
    if (amount == 0) return;
  } else {
    // Without accurate progress, a finished upload counts as a single unit.
    amount = 1;
    updatedProgress_ = true;
  }
  const long long total = static_cast<long long>(postLength_);
  reportBytesSent(amount, total);
  setUploadIndicator(static_cast<long long>(totalBytesSent_) - static_cast<long long>(uploadBufferSize_),
                     total - static_cast<long long>(uploadBufferSize_));
}

void HRHTTPRequest::updateDownloadProgress() {
  // A redirect's body, or one that arrives before its headers, is not the answer, so it reports no
  // progress.
  if (!haveReadResponseHeaders_ || needsRedirect_) return;
  if (contentLength_ == 0 && !complete_) return;
  // Bytes already on disk from a resumed download count too. With 4000 bytes on disk, a content
  // length of 6000 and 3000 bytes read, the indicator shows 7000/10000, which is 0.7.
  const unsigned long long r = totalBytesRead_ + partialDownloadSize_;
  long long amount;
  if (showAccurateProgress_ && contentLength_ > 0) {
    amount = static_cast<long long>(r) - static_cast<long long>(lastBytesRead_);
    if (amount == 0) return;
  } else {
    amount = 1;
    updatedProgress_ = true;
  }
  const long long total = static_cast<long long>(contentLength_ + partialDownloadSize_);
  performOnMain([self = self(), amount, total] {
    const Owners o = self->owners();
    if (o.queue) o.queue->requestDidReceiveBytes(self.get(), amount);
    if (auto* p = dynamic_cast<HRProgressDelegate*>(o.downloadProgress.data()))
      p->requestDidReceiveBytes(self.get(), amount);
    if (o.blocks->bytesReceived) o.blocks->bytesReceived(amount, total);
  });
  setDownloadIndicator(static_cast<long long>(r), total);
  // Remembered so that the next report carries only the bytes that are new since this one.
  lastBytesRead_ = r;
}

void HRHTTPRequest::reportBytesSent(long long amount, long long total) {
  performOnMain([self = self(), amount, total] {
    const Owners o = self->owners();
    if (o.queue) o.queue->requestDidSendBytes(self.get(), amount);
    if (auto* p = dynamic_cast<HRProgressDelegate*>(o.uploadProgress.data())) p->requestDidSendBytes(self.get(), amount);
    // The block never receives a negative total.
    if (o.blocks->bytesSent) o.blocks->bytesSent(amount, std::max(0LL, total));
  });
}

void HRHTTPRequest::incrementUploadSizeBy(long long amount) {
  performOnMain([self = self(), amount] {
    const Owners o = self->owners();
    if (o.queue) o.queue->requestIncrementUploadSizeBy(self.get(), amount);
    if (auto* p = dynamic_cast<HRProgressDelegate*>(o.uploadProgress.data()))
      p->requestIncrementUploadSizeBy(self.get(), amount);
    if (o.blocks->uploadSizeIncremented) o.blocks->uploadSizeIncremented(amount);
  });
}

void HRHTTPRequest::incrementDownloadSizeBy(long long amount) {
  performOnMain([self = self(), amount] {
    const Owners o = self->owners();
    if (o.queue) o.queue->requestIncrementDownloadSizeBy(self.get(), amount);
    if (auto* p = dynamic_cast<HRProgressDelegate*>(o.downloadProgress.data()))
      p->requestIncrementDownloadSizeBy(self.get(), amount);
    if (o.blocks->downloadSizeIncremented) o.blocks->downloadSizeIncremented(amount);
  });
}

void HRHTTPRequest::removeUploadProgressSoFar() {
  const long long total = static_cast<long long>(postLength_);
  // A negative amount takes back every byte counted as sent from the queue and the delegate. The
  // indicator drops to zero, unless postLength_ is zero, where fractionOf shows full.
  reportBytesSent(-static_cast<long long>(totalBytesSent_), total);
  setUploadIndicator(0, total);
}

void HRHTTPRequest::readResponseSizes() {
  auto main = mainRequest_.lock();
  // Sizes from a request that has a main request are credited to the main request.
  HRHTTPRequest* target = main ? main.get() : this;
  const QString lengthText = responseHeaders_.value(QStringLiteral("Content-Length")).trimmed();
  // Decimal digits only: "0x10" or "010" are not read as other bases.
  static const QRegularExpression digits(QStringLiteral("^\\d{1,19}$"));
  bool ok = digits.match(lengthText).hasMatch();
  const unsigned long long length = ok ? lengthText.toULongLong(&ok) : 0;
  if (ok) {
    if (main && allowCompressedResponse_ && target->showAccurateProgress_ && target->shouldResetDownloadProgress_ &&
        length == 20) {
      // A 20-byte answer to HEAD is likely an empty gzip body, not the size.
      target->showAccurateProgress_ = false;
      target->incrementDownloadSizeBy(1);
    } else {
      // The expected download size grows by the whole file, including any part kept from an
      // earlier try.
      target->contentLength_ = length;
      if (target->showAccurateProgress_ && target->shouldResetDownloadProgress_)
        target->incrementDownloadSizeBy(static_cast<long long>(length + target->partialDownloadSize_));
    }
  } else if (target->showAccurateProgress_ && target->shouldResetDownloadProgress_) {
    target->showAccurateProgress_ = false;
    target->incrementDownloadSizeBy(1);
  }
}

// ---------------------------------------------------------------------------
// Bandwidth

bool HRHTTPRequest::isBandwidthThrottled() {
  std::lock_guard lock(meter().lock);
  return meter().maxBandwidthPerSecond > 0;
}

unsigned long HRHTTPRequest::maxBandwidthPerSecond() {
  std::lock_guard lock(meter().lock);
  return meter().maxBandwidthPerSecond;
}

qint64 HRHTTPRequest::minimumBytesPerSecond() {
  // A bandwidth limit the owner set may hold requests below the usual
  // minimum: then half the limit is progress enough.
  const unsigned long limit = maxBandwidthPerSecond();
  // With a limit of 1000 bytes per second, the minimum becomes the smaller of the usual minimum
  // and 500.
  return limit > 0 ? std::min<qint64>(kHttpMinimumBytesPerSecond, static_cast<qint64>(limit / 2))
                   : kHttpMinimumBytesPerSecond;
}

void HRHTTPRequest::setMaxBandwidthPerSecond(unsigned long bytes) {
  std::lock_guard lock(meter().lock);
  meter().maxBandwidthPerSecond = bytes;
}

unsigned long HRHTTPRequest::averageBandwidthUsedPerSecond() {
  std::lock_guard lock(meter().lock);
  return meter().averageBandwidthUsedPerSecond;
}

void HRHTTPRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes) {
  std::lock_guard lock(meter().lock);
  // This is only added to the current window. It is measured the next time performThrottling runs.
  meter().bandwidthUsedInLastSecond += bytes;
}

unsigned long HRHTTPRequest::maxUploadReadLength() {
  std::lock_guard lock(meter().lock);
  Meter& m = meter();
  // A read may take a quarter of the limit, but no more than what is left of this second's budget.
  // With a limit of 8000 and 7000 used, a quarter is 2000, so the read is cut to 1000. With 9000
  // used, it is 0. With no limit set, the result is 0.
  long long toRead = static_cast<long long>(m.maxBandwidthPerSecond / 4);
  if (static_cast<long long>(m.bandwidthUsedInLastSecond) + toRead > static_cast<long long>(m.maxBandwidthPerSecond))
    toRead = std::max(0LL, static_cast<long long>(m.maxBandwidthPerSecond) - static_cast<long long>(m.bandwidthUsedInLastSecond));
  // When nothing may be read, or the window has already ended, reads wait for the window's end.
  if (toRead == 0 || !m.bandwidthMeasurementDate.isValid() || m.bandwidthMeasurementDate < QDateTime::currentDateTimeUtc())
    m.throttleWakeUpTime = m.bandwidthMeasurementDate;
  return static_cast<unsigned long>(toRead);
}

void HRHTTPRequest::performThrottling() {
  if (!transfer_) return;
  bool throttled;
  QDateTime wake;
  {
    std::lock_guard lock(meter().lock);
    meter().measureBandwidthUsage();
    throttled = meter().maxBandwidthPerSecond > 0;
    wake = meter().throttleWakeUpTime;
  }
  if (throttled) {
    // throttleWakeUpTime is never cleared. Once it has passed, the read stream is scheduled again
    // and stays scheduled until a later excess sets a new wake time.
    if (wake.isValid()) {
      if (QDateTime::currentDateTimeUtc() < wake) {
        if (readStreamIsScheduled_) unscheduleReadStream();
      } else if (!readStreamIsScheduled_) {
        scheduleReadStream();
      }
    }
  } else if (!readStreamIsScheduled_) {
    scheduleReadStream();
  }
}

}  // namespace tessaly
