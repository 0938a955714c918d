#include "platform/media/SoundAsks.h"

#include "platform/media/AudioAssetCache.h"

namespace tessaly {

SoundAsks::SoundAsks(QString label)
    : assets_(std::make_shared<AudioAssetCache>()), queue_(std::move(label)) {}

void SoundAsks::askAsset(const std::shared_ptr<Batch>& batch, const QString& path,
                         std::function<void(const AudioAsset& asset)> answer) {
  if (!batch || batch->dropped()) return;
  if (const std::optional<AudioAsset> kept = assets_->known(path)) {
    answer(*kept);
    return;
  }
  queue_.post(batch, [assets = assets_, path, answer = std::move(answer)]() mutable -> std::function<void()> {
    return [asset = assets->load(path), answer = std::move(answer)] { answer(asset); };
  });
}

}  // namespace tessaly
