#pragma once
// The helper set-up the stream tests share: two helpers, a small memory
// bound, and a test fault when one is named; the faults every stream test
// strikes with; the clip they read.
//
// The helpers' time limit is a hang guard, far past any reading a test does
// however crowded the machine is, except with the "stream-hang" fault,
// whose spinning helper only the limit ends: a test of that limit itself.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/Task.h"

#include "TestSupport.h"

#include <QString>

namespace tessaly::test {

// The limit a "stream-hang" test waits out.
inline constexpr int kStreamTestSeconds = 4;
// The limit of every other stream test: only a hung helper reaches it.
inline constexpr int kStreamHangGuardSeconds = 3600;

inline DecodeHelperPool::Config streamTestConfig(const QString& fault = {}) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 2;
  const bool spins = fault.startsWith(QStringLiteral("stream-hang:"));
  config.bounds = {256 * decode_helper::kMiB, spins ? kStreamTestSeconds : kStreamHangGuardSeconds};
  if (!fault.isEmpty()) {
    config.executable = faultingDecodeHelper();
    config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=" + fault;
  }
  return config;
}

// A stream test fault and the words its stopped stream gives. Each fault
// strikes at the third read of a stream (a picture, or a block of samples).
struct StreamFault {
  const char* fault;
  const char* words;
};
inline constexpr StreamFault kStreamFaults[] = {
    {"stream-crash", "could not be read"},
    {"stream-hang", "longer than the 4 seconds"},
    {"stream-oversize", "could not be read"},  // a picture past the bound, a block of more frames than asked
};

// A 1 s clip of 25 moving test pictures made by the ffmpeg tool in
// `folder`; empty when it could not be made.
inline QString makeStreamTestClip(const QString& folder, const QString& name) {
  const QString path = folder + "/" + name;
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", "-q:v", "3", path},
                           600000);
  return r.ok() ? path : QString();
}

}  // namespace tessaly::test
