#pragma once
// The helper set-up the stream tests share: two helpers, a small memory
// bound and a short watchdog, and a test fault when one is named.

#include "platform/decode/DecodeHelperLimits.h"
#include "platform/decode/DecodeHelperPool.h"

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

}  // namespace tessaly::test
