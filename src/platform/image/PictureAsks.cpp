#include "platform/image/PictureAsks.h"

#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"
#include "platform/image/PictureDecodeRoute.h"

namespace tessaly {

struct PictureAsks::Shared {
  std::atomic<bool> closing{false};
  std::atomic<std::size_t> waiting{0};
  // Stopped when no answer is wanted any more: the decode under way ends.
  std::stop_source decodesEnd;
};

PictureAsks::PictureAsks(QString label) : label_(std::move(label)), shared_(std::make_shared<Shared>()) {}

PictureAsks::~PictureAsks() {
  // What is queued is skipped; the decode under way is ended, not waited
  // for, then the worker is joined.
  shared_->closing.store(true);
  endDecodes();
  worker_.reset();
}

void PictureAsks::endDecodes() { shared_->decodesEnd.request_stop(); }

void PictureAsks::ask(const std::shared_ptr<Batch>& batch, const QString& path, const DecodeOptions& options,
                      Answer answer) {
  if (!batch || batch->dropped()) return;
  // The worker starts with the first ask: a window that never asks has none.
  if (!worker_) worker_ = std::make_unique<SerialQueue>(label_);
  ++shared_->waiting;
  worker_->async([shared = shared_, batch, path, options, answer = std::move(answer)]() mutable {
    // Skipped unless still wanted: a dropped batch's asks cost no helper.
    if (shared->closing.load() || batch->dropped()) {
      --shared->waiting;
      return;
    }
    ImageResult result = [&] {
      const ReadingStopScope scope(shared->decodesEnd.get_token());
      return PictureDecodeRoute::decodeFile(path, options);
    }();
    --shared->waiting;
    // The batch is dropped on the main thread only, so checked there it
    // cannot be dropped between the check and the answer.
    Dispatch::asyncMain([batch = std::move(batch), answer = std::move(answer), result = std::move(result)] {
      if (!batch->dropped()) answer(result.image, result.error);
    });
  });
}

std::size_t PictureAsks::waiting() const { return shared_->waiting.load(); }

}  // namespace tessaly
