/*
 * Queues a decode on the worker and hands its answer back to the main thread.
 */
#include "platform/image/PictureAsks.h"

#include "platform/image/PictureDecodeRoute.h"

namespace tessaly {

void PictureAsks::ask(const std::shared_ptr<Batch>& batch, const QString& path, const DecodeOptions& options,
                      Answer answer) {
  queue_.post(batch, [path, options, answer = std::move(answer)]() mutable -> std::function<void()> {
    // The outer lambda decodes on the worker; the lambda it returns carries the result, and the
    // queue runs that one with the answer.
    return [result = PictureDecodeRoute::decodeFile(path, options), answer = std::move(answer)] {
      answer(result.image, result.error);
    };
  });
}

}  // namespace tessaly
