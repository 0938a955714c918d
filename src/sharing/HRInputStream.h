#pragma once
// The stream a request's body is read from while it is sent. It counts the
// bytes for the bandwidth meter and, while a bandwidth limit is set, reads no
// more than the limit allows. Read on the network thread.

#include "platform/http/HttpBodySource.h"

#include <QList>
#include <QString>

#include <memory>

namespace tessaly {

class HRHTTPRequest;

class HRInputStream : public HttpBodySource {
 public:
  struct Segment {
    QString path;
    qint64 offset = 0;
    qint64 length = 0;
  };

  static std::shared_ptr<HRInputStream> inputStreamWithData(const QByteArray& data, std::weak_ptr<HRHTTPRequest> request);
  // A body made of file ranges read one after the other; nullptr when a
  // file cannot be opened or is shorter than its range.
  static std::shared_ptr<HRInputStream> inputStreamWithSegments(const QList<Segment>& segments,
                                                                std::weak_ptr<HRHTTPRequest> request);

  HRInputStream(std::shared_ptr<HttpBodySource> stream, std::weak_ptr<HRHTTPRequest> request)
      : stream_(std::move(stream)), request_(std::move(request)) {}

  qint64 size() const override { return stream_->size(); }
  qint64 read(char* buffer, qint64 maxBytes) override;
  bool seek(qint64 offset) override { return stream_->seek(offset); }

 private:
  std::shared_ptr<HttpBodySource> stream_;
  std::weak_ptr<HRHTTPRequest> request_;
};

}  // namespace tessaly
