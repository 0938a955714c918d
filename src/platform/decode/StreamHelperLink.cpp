#include "platform/decode/StreamHelperLink.h"

#include "platform/decode/DecodeHelperLimits.h"

#include <mutex>
#include <vector>
#include <unistd.h>

namespace tessaly {

using namespace decode_helper;
using namespace decode_protocol;

namespace {

// Why a helper's request did not end with a reply, in words naming the file.
QString stoppedText(DecodeHelperProcess::Outcome outcome, const char* noun, const QString& path,
                    const DecodeHelperBounds& bounds) {
  const QString subject = QStringLiteral("The %1 \"%2\"").arg(QLatin1String(noun), path);
  switch (outcome) {
    case DecodeHelperProcess::Outcome::OutOfMemory:
    case DecodeHelperProcess::Outcome::OverSharedBudget:
      return QStringLiteral("%1 needs more than the %2 MiB of memory a file may take to read; its reading was "
                            "stopped.")
          .arg(subject)
          .arg(bounds.memoryBytes / kMiB);
    case DecodeHelperProcess::Outcome::OutOfTime:
      return QStringLiteral("%1 takes longer than the %2 seconds a file may take to read; its reading was stopped.")
          .arg(subject)
          .arg(bounds.seconds);
    default:
      return QStringLiteral("%1 could not be read: its reader stopped on it (the file is damaged, or not of a kind "
                            "it reads).")
          .arg(subject);
  }
}

// Every stream helper alive, so that the end of the helpers' routes can end
// them too: a stream still held then (an export cut short by the quit) would
// otherwise leave its helper to end on its own, unreaped.
struct LiveHelpers {
  std::mutex mutex;
  std::vector<std::weak_ptr<DecodeHelperProcess>> helpers;
};
LiveHelpers& liveHelpers() {
  static LiveHelpers live;
  return live;
}

}  // namespace

StreamHelperLink::StreamHelperLink(const DecodeHelperPool::Config& config, const char* noun, const QString& path)
    : config_(config), noun_(noun), path_(path) {}

bool StreamHelperLink::start(QString* error) {
  QString why;
  helper_ = DecodeHelperProcess::start(config_.executable, config_.bounds, config_.extraEnvironment,
                                       config_.memoryBudget, &why);
  if (!helper_) {
    *error = QStringLiteral("The %1 \"%2\" was not read. %3").arg(QLatin1String(noun_), path_, why);
    return false;
  }
  LiveHelpers& live = liveHelpers();
  std::lock_guard lock(live.mutex);
  std::erase_if(live.helpers, [](const auto& helper) { return helper.expired(); });
  live.helpers.push_back(helper_);
  return true;
}

bool StreamHelperLink::exchange(const Message& request, Kind expected, Message* reply) {
  if (!helper_) return false;
  bool sendFailed = false;
  const DecodeHelperProcess::Outcome outcome = helper_->exchange(request, reply, &sendFailed);
  if (reply->fd >= 0) {
    ::close(reply->fd);
    reply->fd = -1;
  }
  if (outcome != DecodeHelperProcess::Outcome::Replied || reply->kind != expected) {
    stop(outcome);
    return false;
  }
  return true;
}

void StreamHelperLink::stop(DecodeHelperProcess::Outcome outcome) {
  helper_.reset();
  stopped_ = true;
  stopError_ = stoppedText(outcome, noun_, path_, config_.bounds);
}

void endStreamHelpers() {
  std::vector<std::shared_ptr<DecodeHelperProcess>> helpers;
  {
    LiveHelpers& live = liveHelpers();
    std::lock_guard lock(live.mutex);
    for (const auto& weak : live.helpers)
      if (auto helper = weak.lock()) helpers.push_back(std::move(helper));
    live.helpers.clear();
  }
  for (const auto& helper : helpers) helper->end();
  for (const auto& helper : helpers) helper->waitEnded();
}

}  // namespace tessaly
