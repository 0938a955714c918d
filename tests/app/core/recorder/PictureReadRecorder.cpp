// An image-format plugin that decodes nothing itself: Qt asks it, first
// among the plugins when its folder leads the plugin path, whether it reads
// each device about to be decoded (by the format or file suffix named, and
// by content when none is), and it writes the device's file name to the file
// named by TESSALY_PICTURE_READ_LOG, one line each ("(memory)" for a device
// that is not a file). Devices opened for writing (a picture being saved)
// are not reads and are not written down. Qt asks only the first plugin
// that names a format or suffix, so the recorder answers for that format as
// Qt's own plugin for it does and hands it the work; Qt's reading and writing
// go on as without the recorder.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImageIOPlugin>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QMutex>
#include <QPluginLoader>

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

// Qt's own image-format plugin for `format`, from Qt's plugin folder (the
// same library Qt's loader has loaded), or null.
QImageIOPlugin* qtPluginFor(const QByteArray& format) {
  static QMutex mutex;
  static QHash<QByteArray, QImageIOPlugin*> found;
  const QMutexLocker lock(&mutex);
  if (const auto it = found.constFind(format); it != found.constEnd()) return *it;
  QImageIOPlugin* plugin = nullptr;
  const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
  for (const QString& name : folder.entryList(QDir::Files)) {
    QPluginLoader loader(folder.filePath(name));
    const QJsonObject meta = loader.metaData().value(QStringLiteral("MetaData")).toObject();
    const QJsonArray keys = meta.value(QStringLiteral("Keys")).toArray();
    if (!keys.contains(QString::fromLatin1(format))) continue;
    plugin = qobject_cast<QImageIOPlugin*>(loader.instance());
    if (plugin) break;
  }
  found.insert(format, plugin);
  return plugin;
}

bool forWriting(const QIODevice* device) { return device->openMode() & QIODevice::WriteOnly; }

}  // namespace

class PictureReadRecorder : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "PictureReadRecorder.json")

 public:
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
    if (!device) return {};
    if (!forWriting(device)) {
      const auto* file = qobject_cast<const QFile*>(device);
      record(file ? QFile::encodeName(file->fileName()) : QByteArray("(memory)"));
    }
    QImageIOPlugin* qt = format.isEmpty() ? nullptr : qtPluginFor(format);
    return qt ? qt->capabilities(device, format) : Capabilities();
  }
  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
    QImageIOPlugin* qt = format.isEmpty() ? nullptr : qtPluginFor(format);
    return qt ? qt->create(device, format) : nullptr;
  }
};

#include "PictureReadRecorder.moc"
