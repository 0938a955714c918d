#pragma once
// The helper set-up the stream tests share: two helpers, a small memory
// bound and a short watchdog, and a test fault when one is named; the
// faults every stream test strikes with; the clip they read.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"
#include "platform/Task.h"

#include <QString>

namespace tessaly::test {

inline constexpr int kStreamTestSeconds = 4;

inline DecodeHelperPool::Config streamTestConfig(const QString& fault = {}) {
  DecodeHelperPool::Config config = DecodeHelperPool::defaultConfig();
  config.helpers = 2;
  config.bounds = {256 * decode_helper::kMiB, kStreamTestSeconds};
  if (!fault.isEmpty()) config.extraEnvironment << "TESSALY_DECODE_HELPER_FAULT=" + fault;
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
                           120000);
  return r.ok() ? path : QString();
}

}  // namespace tessaly::test
