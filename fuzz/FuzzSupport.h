#pragma once
// What every fuzz entry shares: one application object made before the first
// input (Qt's picture readers, codecs and plug-ins expect one), and views of
// the input as Qt's byte types.

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace tessaly::fuzz {

// Makes the process's Qt application object once (a GUI one, on the
// offscreen platform, so QImage's readers and fonts work without a display).
// Safe to call from every input; only the first call does anything.
void ensureApplication();

// Defines the entry's start-up (LLVMFuzzerInitialize) as making the Qt
// application, for the entries that need nothing more.
#define TESSALY_FUZZ_INITIALIZE_APPLICATION()          \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    tessaly::fuzz::ensureApplication();                \
    return 0;                                          \
  }

// The input as a QByteArray that owns a copy: a reader that keeps a view past
// the call, or writes through one, is then caught by the sanitizer rather
// than reading the fuzzer's own buffer.
inline QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

}  // namespace tessaly::fuzz
