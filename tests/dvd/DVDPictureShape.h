#pragma once
// Reading the picture of a DVD stream as a viewer sees it: one frame decoded
// to luma by ffmpeg, the bounding box of the pixels brighter than a level,
// and the stream's pixel shape (the display aspect spread over its pixels),
// so a test can say whether a circle drawn into the show is still round on
// screen and where the picture lies in the frame.

#include "platform/Task.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QString>

namespace tessaly::test {

// Frame `index` of the first video stream of `path` as 8-bit luma at the
// stream's own size; null when it cannot be decoded.
inline QImage decodeLumaFrame(const QString& path, int index, QSize size) {
  const auto r = Task::run(Task::findExecutable("ffmpeg"),
                           {"-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-vf",
                            QString("select=eq(n\\,%1)").arg(index), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                            "gray", "-"},
                           600000);
  if (!r.ok() || r.standardOutput.size() != qsizetype(size.width()) * size.height()) return {};
  QImage frame(size, QImage::Format_Grayscale8);
  for (int y = 0; y < size.height(); ++y)
    memcpy(frame.scanLine(y), r.standardOutput.constData() + qsizetype(y) * size.width(), size.width());
  return frame;
}

// The video stream's size and pixel shape: width on screen / height on
// screen of one pixel, from its display aspect ratio.
struct VideoShape {
  QSize size;
  double pixelAspect = 0.0;
};
inline VideoShape videoShape(const QString& path) {
  const auto r = Task::run(Task::findExecutable("ffprobe"),
                           {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height,display_aspect_ratio", "-of", "json", path},
                           600000);
  const QJsonObject s = QJsonDocument::fromJson(r.standardOutput).object().value("streams").toArray().at(0).toObject();
  VideoShape shape;
  shape.size = QSize(s.value("width").toInt(), s.value("height").toInt());
  const QStringList dar = s.value("display_aspect_ratio").toString().split(':');
  if (dar.size() == 2 && shape.size.width() > 0 && dar[1].toDouble() > 0)
    shape.pixelAspect = dar[0].toDouble() / dar[1].toDouble() * shape.size.height() / shape.size.width();
  return shape;
}

// The bounding box of the pixels brighter than `level`.
inline QRect brighterThan(const QImage& luma, int level) {
  int left = luma.width(), right = -1, top = luma.height(), bottom = -1;
  for (int y = 0; y < luma.height(); ++y) {
    const uchar* line = luma.constScanLine(y);
    for (int x = 0; x < luma.width(); ++x) {
      if (line[x] <= level) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Width over height of a box as seen on screen.
inline double shownAspect(const QRect& box, double pixelAspect) {
  return box.height() > 0 ? box.width() * pixelAspect / box.height() : 0.0;
}

}  // namespace tessaly::test
