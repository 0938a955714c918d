#pragma once
// The photo the import benchmarks read: 6000 x 4000 (24 megapixels),
// smooth gradients, shapes and sensor-like noise, written as JPEG quality 92,
// so that it carries about as much data as a camera's.

#include <QString>

namespace tessaly::bench {

// False when the file cannot be written.
bool writePhoto24MP(const QString& path);

}  // namespace tessaly::bench
