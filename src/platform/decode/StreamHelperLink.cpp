#include "platform/decode/StreamHelperLink.h"

#include "platform/decode/AnswerChecks.h"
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
    case DecodeHelperProcess::Outcome::OverSharedBudget:
      return QStringLiteral("%1 was not read to its end: other files being read at the same time held the memory "
                            "it needed (it was not found too large to read on its own).")
          .arg(subject);
    case DecodeHelperProcess::Outcome::OutOfMemory:
      return QStringLiteral("%1 needs more than the %2 MiB of memory a file may take to read; its reading was "
                            "stopped.")
          .arg(subject)
          .arg(bounds.memoryBytes / kMiB);
    case DecodeHelperProcess::Outcome::OutOfTime:
      return QStringLiteral("%1 takes longer than the %2 seconds a file may take to read; its reading was stopped.")
          .arg(subject)
          .arg(bounds.seconds);
    case DecodeHelperProcess::Outcome::Interrupted:
      return QStringLiteral("%1 was not read to its end: its reading was stopped from outside the application (its "
                            "reader was ended by another program or by the system), not by anything in the file.")
          .arg(subject);
    case DecodeHelperProcess::Outcome::BrokeProtocol: return answer_checks::brokeProtocol(subject);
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

bool StreamHelperLink::start(QString* error, std::unique_ptr<DecodeHelperProcess> started) {
  QString why;
  if (!startHelper(&why, std::move(started))) {
    *error = QStringLiteral("The %1 \"%2\" was not read. %3").arg(QLatin1String(noun_), path_, why);
    return false;
  }
  return true;
}

bool StreamHelperLink::startHelper(QString* why, std::unique_ptr<DecodeHelperProcess> started) {
  // One started ahead is ready already (or, ended while it waited, no use).
  std::shared_ptr<DecodeHelperProcess> helper;
  if (started && started->running()) helper = std::move(started);
  started.reset();
  // A helper still starting can be ended by interrupt() too. No reply file:
  // a stream answers in its payloads or in the ring this side made.
  if (!helper)
    helper = DecodeHelperProcess::start(config_.executable, streamHelperBounds(config_.bounds), config_.extraEnvironment,
                                        config_.memoryBudget, 0, why, {}, [this](DecodeHelperProcess* starting) {
                                          std::lock_guard lock(helperLock_);
                                          starting_ = starting;
                                          if (starting && interrupted_) starting->end();
                                        });
  if (!helper) return false;
  {
    LiveHelpers& live = liveHelpers();
    std::lock_guard lock(live.mutex);
    std::erase_if(live.helpers, [](const auto& weak) { return weak.expired(); });
    live.helpers.push_back(helper);
  }
  std::lock_guard lock(helperLock_);
  helper_ = helper;
  // Interrupted while it started: it ends now, and the next request fails.
  if (interrupted_) helper->end();
  return true;
}

bool StreamHelperLink::exchange(const Message& request, Kind expected, Message* reply) {
  std::shared_ptr<DecodeHelperProcess> helper;
  {
    std::lock_guard lock(helperLock_);
    helper = helper_;
  }
  if (!helper || stopped_) return false;
  bool sendFailed = false;
  const DecodeHelperProcess::Outcome outcome = helper->exchange(request, reply, &sendFailed);
  if (reply->fd >= 0) {
    ::close(reply->fd);
    reply->fd = -1;
  }
  if (outcome == DecodeHelperProcess::Outcome::Replied && reply->kind == expected) {
    // The stream has moved on: a helper lost later may be replaced again.
    if (!resuming_) replaced_ = Loss::None;
    return true;
  }
  bool letGo = false;
  {
    std::lock_guard lock(helperLock_);
    letGo = interrupted_;
  }
  // Ended by the kernel at the lifetime this side set (a long stream's
  // processor time), or by a signal from outside: neither is the file's.
  const bool spent = outcome == DecodeHelperProcess::Outcome::Interrupted && helper->spentLifetime();
  const Loss loss = spent ? Loss::Lifetime
                          : outcome == DecodeHelperProcess::Outcome::Interrupted ? Loss::Killed : Loss::None;
  helper.reset();
  if (loss == Loss::None || letGo) {
    // A reply of another kind than the request's answers out of turn.
    stop(outcome == DecodeHelperProcess::Outcome::Replied ? DecodeHelperProcess::Outcome::BrokeProtocol : outcome);
    return false;
  }
  // A fresh helper takes over where this one was, once for each request: a
  // helper lost again before the stream moved on (while it resumes, or on
  // the request sent again) ends the stream, so a loop of kills, or a
  // stream that cannot reach where it was within a helper's lifetime, ends.
  if (resuming_ || replaced_ != Loss::None) {
    stopLost(loss);
    return false;
  }
  replaced_ = loss;
  {
    std::lock_guard lock(helperLock_);
    helper_.reset();  // reaped already
  }
  if (replacing_) replacing_();
  QString why;
  if (!startHelper(&why)) {
    stopLost(loss, why);
    return false;
  }
  resuming_ = true;
  const bool resumed = !resume_ || resume_();
  resuming_ = false;
  if (!resumed) {
    if (!stopped_) stopLost(loss);
    return false;
  }
  return exchange(request, expected, reply);
}

void StreamHelperLink::stopLost(Loss loss, const QString& why) {
  stop(DecodeHelperProcess::Outcome::Interrupted);
  std::lock_guard lock(helperLock_);
  if (interrupted_ || loss != Loss::Lifetime) return;
  const QString subject = QStringLiteral("The %1 \"%2\"").arg(QLatin1String(noun_), path_);
  const int lifetime = streamHelperBounds(config_.bounds).lifetimeSeconds;
  stopError_ = why.isEmpty()
                   ? QStringLiteral("%1 was not read to its end: its reader used up the %2 seconds of processor time a "
                                    "reader may use, and so did the fresh one that took over before it could read on "
                                    "from where the first had stopped.")
                         .arg(subject)
                         .arg(lifetime)
                   : QStringLiteral("%1 was not read to its end: its reader used up the %2 seconds of processor time a "
                                    "reader may use, and a fresh one could not take over. %3")
                         .arg(subject)
                         .arg(lifetime)
                         .arg(why);
}

void StreamHelperLink::stop(DecodeHelperProcess::Outcome outcome) {
  std::shared_ptr<DecodeHelperProcess> helper;
  bool interrupted = false;
  {
    std::lock_guard lock(helperLock_);
    helper.swap(helper_);
    interrupted = interrupted_;
  }
  helper.reset();  // ends and reaps it
  stopped_ = true;
  stopError_ = interrupted ? QStringLiteral("The %1 \"%2\" was not read to its end: its reading was ended as the "
                                            "application let go of it.")
                                 .arg(QLatin1String(noun_), path_)
                           : stoppedText(outcome, noun_, path_, config_.bounds);
}

void StreamHelperLink::refuse(const QString& wrong) {
  stop(DecodeHelperProcess::Outcome::Stopped);
  std::lock_guard lock(helperLock_);
  if (!interrupted_)
    stopError_ = answer_checks::refusal(QStringLiteral("The %1 \"%2\"").arg(QLatin1String(noun_), path_), wrong);
}

void StreamHelperLink::interrupt() {
  std::shared_ptr<DecodeHelperProcess> helper;
  {
    std::lock_guard lock(helperLock_);
    interrupted_ = true;
    helper = helper_;
    if (starting_) starting_->end();
  }
  if (helper) helper->end();
}

bool endStreamHelpers(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::vector<std::shared_ptr<DecodeHelperProcess>> helpers;
  {
    LiveHelpers& live = liveHelpers();
    std::lock_guard lock(live.mutex);
    for (const auto& weak : live.helpers)
      if (auto helper = weak.lock()) helpers.push_back(std::move(helper));
    live.helpers.clear();
  }
  for (const auto& helper : helpers) helper->end();
  bool ended = true;
  for (auto& helper : helpers) {
    if (!deadline) {
      helper->waitEnded();
    } else if (!helper->waitEndedUntil(*deadline)) {
      // Its last owner would wait for its reaping as it goes: it is kept,
      // never freed, and the process ends with it.
      static auto* unreaped = new std::vector<std::shared_ptr<DecodeHelperProcess>>;
      unreaped->push_back(std::move(helper));
      ended = false;
    }
  }
  return ended;
}

}  // namespace tessaly
