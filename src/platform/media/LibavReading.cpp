/*
 * Opens files for libavformat in one of two ways. By name it uses a "file:" URL with only the file
 * protocol allowed. When the file was handed over as a descriptor, a custom AVIOContext reads it
 * through pread at an offset the input keeps. openLocalFile and closeLocalFile must be used as a
 * pair: a custom context is not freed by avformat_close_input, so closeLocalFile frees it.
 * fileFaultText turns a libav error code into words for a person, with the library's text after
 * them.
 */
#include "platform/media/LibavReading.h"

#include "platform/HandedFile.h"
#include "platform/media/LibavSupport.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::media {

namespace {

// A handed descriptor read by offset, so several readers of one descriptor
// (a probe's second demuxer) never move each other's place.
struct DescriptorInput {
  // Owned by the handed-file registry; the input never closes it.
  int fd = -1;
  // The next offset to read, kept per input so no read depends on the descriptor's shared file
  // offset.
  std::int64_t position = 0;
};

constexpr int kInputBufferBytes = 64 * 1024;

// Retries reads cut short by a signal. Other errors become AVERROR codes, and a read of 0 bytes
// reports the end of the file.
int readDescriptor(void* opaque, std::uint8_t* buffer, int size) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  for (;;) {
    const ssize_t n = ::pread(input->fd, buffer, size_t(size), off_t(input->position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    input->position += n;
    return int(n);
  }
}

// AVSEEK_SIZE asks only for the size, which fstat gives. AVSEEK_FORCE is masked off because it
// changes nothing for a descriptor.
std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  struct stat st {};
  const auto fileSize = [&]() -> std::int64_t { return ::fstat(input->fd, &st) == 0 ? st.st_size : AVERROR(errno); };
  if (whence & AVSEEK_SIZE) return fileSize();
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: base = input->position; break;
    case SEEK_END:
      base = fileSize();
      if (base < 0) return base;
      break;
    default: return AVERROR(EINVAL);
  }
  // Refuses a target before the start or past INT64_MAX: at position 100, SEEK_CUR with -150 fails
  // because -150 < -100.
  if (offset < -base || (offset > 0 && base > INT64_MAX - offset)) return AVERROR(EINVAL);
  input->position = base + offset;
  return input->position;
}

// The buffer is freed through io->buffer, since libavformat may have replaced the one it was
// given.
void freeDescriptorInput(AVIOContext* io) {
  if (!io) return;
  delete static_cast<DescriptorInput*>(io->opaque);
  av_freep(&io->buffer);
  avio_context_free(&io);
}

}  // namespace

int openLocalFile(AVFormatContext** fmt, const QString& path) {
  quietLibavLog();
  // An empty path names no file; this is reported the same way a missing file is.
  if (path.isEmpty()) return AVERROR(ENOENT);
  const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
  AVDictionary* options = nullptr;
  // Only "file" is allowed, so a path such as "concat:a|b" cannot open another protocol.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVIOContext* io = nullptr;
  // A handed descriptor replaces opening by name; the URL is still passed, but only as the
  // stream's name.
  if (const int handed = handed_file::descriptorFor(path); handed >= 0) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferBytes));
    auto* input = new DescriptorInput{handed, 0};
    // Reading only: the write flag is 0 and no write callback is given.
    io = buffer ? avio_alloc_context(buffer, kInputBufferBytes, 0, input, readDescriptor, nullptr, seekDescriptor)
                : nullptr;
    // A context the caller allocated already is reused; otherwise one is made here so pb can be
    // set before the open.
    if (!*fmt) *fmt = avformat_alloc_context();
    if (!io || !*fmt) {
      // Once io exists it holds both the input and the buffer, so freeing io frees them too.
      // Before that they are freed one by one.
      if (io) {
        freeDescriptorInput(io);
      } else {
        delete input;
        av_free(buffer);
      }
      // Frees a context the caller passed as well, and leaves *fmt null as on any failed open.
      avformat_free_context(*fmt);
      *fmt = nullptr;
      av_dict_free(&options);
      return AVERROR(ENOMEM);
    }
    (*fmt)->pb = io;
  }
  // On failure the context is freed, a descriptor input left to us.
  const int r = avformat_open_input(fmt, url.constData(), nullptr, &options);
  av_dict_free(&options);
  // Does nothing when no descriptor was handed, because io is then null.
  if (r < 0) freeDescriptorInput(io);
  return r;
}

void closeLocalFile(AVFormatContext** fmt) {
  if (!*fmt) return;
  // Checked before closing, because avformat_close_input frees the context. Only a custom pb
  // belongs to us; libavformat closes its own.
  AVIOContext* io = ((*fmt)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*fmt)->pb : nullptr;
  avformat_close_input(fmt);
  freeDescriptorInput(io);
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
    // Any code not listed, a busy device for one, reads as damage.
    default:
      fault = QStringLiteral("its data is damaged: reading it stopped on something that makes no sense");
      break;
  }
  // For example: "the file does not exist (No such file or directory)".
  return QStringLiteral("%1 (%2)").arg(fault, avErrorText(code));
}

}  // namespace tessaly::media
