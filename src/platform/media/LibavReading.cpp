#include "platform/media/LibavReading.h"

#include "platform/media/LibavSupport.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace tessaly::media {

int openLocalFile(AVFormatContext** fmt, const QString& path) {
  quietLibavLog();
  if (path.isEmpty()) return AVERROR(ENOENT);
  const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int r = avformat_open_input(fmt, url.constData(), nullptr, &options);
  av_dict_free(&options);
  return r;
}

QString fileFaultText(int code) {
  QString fault;
  switch (code) {
    case AVERROR(ENOENT):
      fault = QStringLiteral("the file does not exist");
      break;
    case AVERROR(EACCES):
    case AVERROR(EPERM):
      fault = QStringLiteral("the file may not be read");
      break;
    case AVERROR(EIO):
      fault = QStringLiteral("the file could not be read from its disk");
      break;
    case AVERROR(ENOMEM):
      fault = QStringLiteral("reading it needs more memory than there is");
      break;
    case AVERROR_EOF:
      fault = QStringLiteral("the file ends before its data does");
      break;
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND:
      fault = QStringLiteral("it is in a format this program does not read");
      break;
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
      fault = QStringLiteral("it uses a part of its format this program does not read");
      break;
    case AVERROR_INVALIDDATA:
      fault = QStringLiteral("its data is damaged or in a format this program does not read");
      break;
    default:
      fault = QStringLiteral("its data is damaged: reading it stopped on something that makes no sense");
      break;
  }
  return QStringLiteral("%1 (%2)").arg(fault, avErrorText(code));
}

}  // namespace tessaly::media
