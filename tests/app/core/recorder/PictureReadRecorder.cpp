// An image-format plugin that decodes nothing: Qt asks it, first among the
// plugins when its folder leads the plugin path, whether it reads each
// device about to be decoded (by the format or file suffix named, and by
// content when none is), and it writes the device's file name to the file
// named by TESSALY_PICTURE_READ_LOG, one line each, then says no, so Qt's
// own readers go on. A device that is not a file is written as
// "(memory)". Devices opened for writing (a picture being saved) are not
// reads and are left out.

#include <QFile>
#include <QImageIOPlugin>

#include <fcntl.h>
#include <unistd.h>

namespace {

void record(const QByteArray& line) {
  const QByteArray log = qgetenv("TESSALY_PICTURE_READ_LOG");
  if (log.isEmpty()) return;
  const int fd = ::open(log.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const QByteArray text = line + '\n';
  // One write per line: lines from several threads do not interleave.
  [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), static_cast<size_t>(text.size()));
  ::close(fd);
}

}  // namespace

class PictureReadRecorder : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "PictureReadRecorder.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray&) const override {
    if (device && !(device->openMode() & QIODevice::WriteOnly)) {
      const auto* file = qobject_cast<const QFile*>(device);
      record(file ? QFile::encodeName(file->fileName()) : QByteArray("(memory)"));
    }
    return {};
  }
  QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }
};

#include "PictureReadRecorder.moc"
