#pragma once
// Holds a video decoder to a memory budget by counting what it allocates for
// pictures. Every picture buffer the decoder asks for goes through the
// budget's allocator: it is counted (with the tables a decoder keeps beside
// each picture) while anything holds it, and a request past the budget, or
// for a picture larger than the stream declared, is refused, which ends the
// decode with an error the owner can put in words (exceeded(), oversized()).
// The count holds whatever the stream itself says of its reference pictures.
// Private to src/platform/media.
//
// Threads: the decoder's threads allocate and release at once; the count is
// atomic. The budget is shared with every counted buffer, so it outlives the
// decoder and any picture still held after it.

#include <atomic>
#include <cstdint>
#include <memory>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;

namespace tessaly::media {

class DecoderBudget {
 public:
  // Bytes counted beside each picture for every 16 x 16 block of it, for
  // decoders that predict by motion: the motion vectors, block kinds and
  // reference indices they keep with a picture they may refer back to.
  static constexpr long long kSideBytesPerBlock = 160;

  // Routes the picture buffers of `codec` (before avcodec_open2) through a
  // budget of `limitBytes`, refusing pictures of more than `maxPixels`;
  // each picture is counted with `sideBytesPerBlock` for every 16 x 16
  // block. Decoders that allocate their pictures themselves are held by
  // their pixel limit alone.
  static std::shared_ptr<DecoderBudget> install(AVCodecContext* codec, long long limitBytes, long long maxPixels,
                                                long long sideBytesPerBlock);

  // The most reference pictures a decoder of the stream keeps besides the
  // one it decodes and the one handed out, as the stream declares it: for
  // H.264 and HEVC what their sequence parameter set says
  // (declaredReferencePictures), else the picture buffer their level allows
  // at their size (16 at most; 16 when no level is given); for other codecs
  // what the codec can refer to (VP9 and AV1 8, VP8 3, the MPEG family 2,
  // intra-only codecs none, any other 16). The count enforces the budget
  // whatever a stream really does; this decides how many threads are worth
  // starting, and whether the clip can be held at all.
  static int referencePictures(const AVCodecParameters* par);
  // H.264's max_num_ref_frames or HEVC's sps_max_dec_pic_buffering from the
  // sequence parameter set in the stream's extradata (avcC, hvcC or Annex B);
  // -1 for other codecs or when the extradata holds none.
  static int declaredReferencePictures(const AVCodecParameters* par);
  // Whether the codec keeps motion tables beside its pictures (counted at
  // kSideBytesPerBlock a block).
  static bool predictsByMotion(int codecId);

  // What one picture of w x h of `format` (an AVPixelFormat; 8 bytes a pixel
  // when not known) costs as counted.
  static long long pictureCost(int format, int width, int height, long long sideBytesPerBlock);

  long long limit() const { return limit_; }
  long long held() const { return held_.load(); }
  long long peak() const { return peak_.load(); }
  // A picture was refused: the budget was spent, or it was larger than
  // declared (its size is kept).
  bool exceeded() const { return exceeded_.load(); }
  bool oversized() const { return oversizedWidth_.load() > 0; }
  int oversizedWidth() const { return oversizedWidth_.load(); }
  int oversizedHeight() const { return oversizedHeight_.load(); }

 private:
  DecoderBudget(long long limitBytes, long long maxPixels, long long side)
      : limit_(limitBytes), maxPixels_(maxPixels), sideBytesPerBlock_(side) {}
  static int getBuffer(AVCodecContext* codec, AVFrame* frame, int flags);
  static void release(void* opaque, std::uint8_t* data);
  bool take(long long bytes);

  const long long limit_;
  const long long maxPixels_;
  const long long sideBytesPerBlock_;
  std::atomic<long long> held_{0};
  std::atomic<long long> peak_{0};
  std::atomic<bool> exceeded_{false};
  std::atomic<int> oversizedWidth_{0};
  std::atomic<int> oversizedHeight_{0};
  std::weak_ptr<DecoderBudget> self_;
};

}  // namespace tessaly::media
