#pragma once
// Where the body of an outgoing HTTP message comes from. The network thread
// pulls it in pieces while the message is sent, so a large file is never held
// in memory; a body may be asked to start again from an offset when the
// message has to be sent a second time (a new connection, an authentication
// round).

#include <QByteArray>
#include <QString>

#include <memory>

namespace tessaly {

class HttpBodySource {
 public:
  virtual ~HttpBodySource() = default;

  // Length in bytes, or -1 when unknown (then the body goes out chunked,
  // which needs HTTP/1.1).
  virtual qint64 size() const = 0;
  // Network thread. Copies up to maxBytes into buffer; answers the count, 0 at
  // the end, -1 on a read error (which fails the transfer).
  virtual qint64 read(char* buffer, qint64 maxBytes) = 0;
  // Network thread. Continues from `offset` (0 = the start); false when the
  // source cannot go there.
  virtual bool seek(qint64 offset) = 0;
  // Why the last read or seek failed, for the transfer's failure message;
  // empty when there is nothing more to say than that it failed.
  virtual QString errorString() const { return {}; }

  // A body held in memory.
  static std::shared_ptr<HttpBodySource> fromData(QByteArray data);
  // A body read from a file, opened now; nullptr when it cannot be opened or
  // is not a regular file. The length is the file's length at opening.
  static std::shared_ptr<HttpBodySource> fromFile(const QString& path);
};

}  // namespace tessaly
