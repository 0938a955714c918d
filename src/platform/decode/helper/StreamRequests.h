#pragma once
// The helper's side of a clip or sound stream (StreamProtocol.h): once a
// helper is asked to open a stream it serves that stream alone until the
// application closes the socket, then ends.

#include "platform/decode/DecodeProtocol.h"

#include <functional>

namespace tessaly::decode_helper {

struct StreamServing {
  // Run before and after each request: the processor-time limit and alarm
  // of one request.
  std::function<void()> beginRequest;
  std::function<void()> endRequest;
  // The test-only faults of a one-shot request, run at the stream's open.
  std::function<void(const QString& path)> fault;
  // Run once the open has been answered (the test-only faults that strike
  // after an honest answer); may not return.
  std::function<void()> opened;
};

// Serves the stream `open` asks for on `socket`. Never returns.
[[noreturn]] void serveClipStream(int socket, decode_protocol::Message open, const StreamServing& serving);
[[noreturn]] void serveSoundStream(int socket, const decode_protocol::Message& open, const StreamServing& serving);

}  // namespace tessaly::decode_helper
