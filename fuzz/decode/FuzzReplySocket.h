#pragma once
// What the protocol entries share: the input's bytes arrive on a socket as a
// helper's reply would, and are read with the application's own reader.

#include "platform/decode/DecodeProtocol.h"
#include "platform/decode/SealedMemory.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace tessaly::fuzz {

// A small reply file: a picture's facts are checked against it before any
// pixel is copied out of it.
inline constexpr qint64 kReplyFileBytes = 64 * 1024;

inline int replyFile() {
  static const int fd = sealed_memory::createBlank("fuzz-reply-file", size_t(kReplyFileBytes));
  return fd;
}

// Reads one reply, as the application reads a reply to a request of kind
// `request`, from `size` bytes a peer sent and then closed its end on.
// Bytes past what the socket takes at once are not sent (the reader then
// meets the peer's end, as it would a helper that broke off).
inline decode_protocol::ReadStatus readReply(decode_protocol::Kind request, const uint8_t* data, size_t size,
                                             decode_protocol::Message* reply) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return decode_protocol::ReadStatus::Closed;
  while (size > 0) {
    const ssize_t sent = ::send(pair[1], data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent <= 0) break;
    data += sent;
    size -= size_t(sent);
  }
  ::close(pair[1]);
  const decode_protocol::ReadStatus status =
      decode_protocol::readMessage(pair[0], reply, decode_protocol::maxReplyPayload(request));
  ::close(pair[0]);
  // No descriptor can come here; closed all the same, as the application does.
  if (reply->fd >= 0) ::close(reply->fd);
  if (reply->file >= 0) ::close(reply->file);
  reply->fd = reply->file = -1;
  return status;
}

}  // namespace tessaly::fuzz
