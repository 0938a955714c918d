#pragma once
// The movie sizes and H.264 bit rates of the share options' "VideoSize":
// 0 640 x 360 at 3,800,000 bit/s, 1 960 x 540 at 5,600,000, 3 1920 x 1080 at
// 20,800,000, anything else 1280 x 720 at 10,800,000.

#include <QSize>

namespace tessaly {

struct ExportSettings {
  QSize size;
  quint64 bitrate = 0;
};

inline ExportSettings exportSettingsForVideoSize(int videoSize) {
  switch (videoSize) {
    case 3: return {QSize(1920, 1080), 20800000};
    case 1: return {QSize(960, 540), 5600000};
    case 0: return {QSize(640, 360), 3800000};
    default: return {QSize(1280, 720), 10800000};
  }
}

}  // namespace tessaly
