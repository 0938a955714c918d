#include "platform/http/HttpContentDecoding.h"

#include <zlib.h>

namespace tessaly {

QStringList httpContentCodings(const HttpHeaders& headers) {
  QStringList codings;
  for (const QString& field : headers.values(QStringLiteral("Content-Encoding")))
    for (const QString& part : field.split(QLatin1Char(','))) {
      const QString coding = part.trimmed().toLower();
      if (!coding.isEmpty() && coding != QLatin1String("identity")) codings << coding;
    }
  return codings;
}

struct HttpContentDecoder::Stream {
  z_stream z{};
  bool ready = false;
  // A gzip body may be several members one after another (RFC 1952); each
  // is decoded in turn. memberStart: the next byte begins a member;
  // gzipMember: the member being decoded is gzip (not zlib).
  bool memberStart = true;
  bool gzipMember = false;
  ~Stream() {
    if (ready) inflateEnd(&z);
  }
};

HttpContentDecoder::HttpContentDecoder(QString coding) : stream_(std::make_unique<Stream>()), coding_(std::move(coding)) {
  // 15 + 32: a gzip or zlib header is recognised by itself ("deflate" in
  // HTTP is the zlib format).
  stream_->ready = inflateInit2(&stream_->z, 15 + 32) == Z_OK;
}

HttpContentDecoder::~HttpContentDecoder() = default;

std::unique_ptr<HttpContentDecoder> HttpContentDecoder::forCodings(const QStringList& codings, QString* unsupported) {
  if (unsupported) unsupported->clear();
  if (codings.isEmpty()) return nullptr;
  // One coding only: a body coded twice is no answer a server sends.
  static const QStringList kKnown = {QStringLiteral("gzip"), QStringLiteral("x-gzip"), QStringLiteral("deflate")};
  if (codings.size() != 1 || !kKnown.contains(codings.first())) {
    if (unsupported) *unsupported = codings.join(QStringLiteral(", "));
    return nullptr;
  }
  return std::unique_ptr<HttpContentDecoder>(new HttpContentDecoder(codings.first()));
}

bool HttpContentDecoder::decode(const QByteArray& bytes, const std::function<bool(const QByteArray&)>& sink,
                                QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (error) error->clear();
  if (!stream_->ready) return fail(QStringLiteral("The answer could not be decoded (out of memory)"));
  if (bytes.isEmpty()) return true;
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  z.avail_in = static_cast<uInt>(bytes.size());
  QByteArray out(64 * 1024, Qt::Uninitialized);
  while (z.avail_in > 0) {
    if (stream_->memberStart) {
      // Only another gzip member may follow a gzip member; after a zlib
      // stream nothing may follow at all.
      const bool gzip = z.next_in[0] == 0x1f;
      if (complete_ && (!stream_->gzipMember || !gzip))
        return fail(QStringLiteral("The %1 answer has data after its end").arg(coding_));
      stream_->memberStart = false;
      stream_->gzipMember = gzip;
      complete_ = false;
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      return fail(QStringLiteral("The answer says it is %1-compressed but is not valid %1 data").arg(coding_));
    const qsizetype produced = out.size() - qsizetype(z.avail_out);
    if (produced > 0 && !sink(out.left(produced))) return false;
    if (rc == Z_STREAM_END) {
      complete_ = true;
      stream_->memberStart = true;
      if (inflateReset(&z) != Z_OK) return fail(QStringLiteral("The answer could not be decoded (out of memory)"));
    } else if (rc == Z_BUF_ERROR && produced == 0) {
      break;
    }
  }
  return true;
}

}  // namespace tessaly
