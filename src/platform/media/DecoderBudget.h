#pragma once
// What a clip's video decoder will hold, reckoned from the stream before
// decoding: how many pictures it refers back to and what each costs. The
// clip reader chooses its reduction and threads by it, and refuses up front,
// in words, a clip whose pictures cannot fit the clip budget. What the
// decoder really allocates is not counted here: the decode helper the reader
// runs in bounds it. Private to src/platform/media.
//
// Threads: every function may run on any thread.

struct AVCodecParameters;

namespace tessaly::media {

class DecoderBudget {
 public:
  // Bytes counted beside each picture for every 16 x 16 block of it, for
  // decoders that predict by motion: the motion vectors, block kinds and
  // reference indices they keep with a picture they may refer back to.
  static constexpr long long kSideBytesPerBlock = 160;

  // The most reference pictures a decoder of the stream keeps besides the
  // one it decodes and the one handed out, as the stream declares it: for
  // H.264 and HEVC what their sequence parameter set says
  // (declaredReferencePictures), else the picture buffer their level allows
  // at their size (16 at most; 16 when no level is given); for other codecs
  // what the codec can refer to (VP9 and AV1 8, VP8 3, the MPEG family 2,
  // intra-only codecs none, any other 16). This decides how many threads
  // are worth starting, and whether the clip can be held at all.
  static int referencePictures(const AVCodecParameters* par);
  // H.264's max_num_ref_frames or HEVC's sps_max_dec_pic_buffering from the
  // sequence parameter set in the stream's extradata (avcC, hvcC or Annex B);
  // -1 for other codecs or when the extradata holds none.
  static int declaredReferencePictures(const AVCodecParameters* par);
  // Whether the codec keeps motion tables beside its pictures (counted at
  // kSideBytesPerBlock a block).
  static bool predictsByMotion(int codecId);

  // What one picture of w x h of `format` (an AVPixelFormat; 8 bytes a pixel
  // when not known) costs as reckoned, with `sideBytesPerBlock` for every
  // 16 x 16 block.
  static long long pictureCost(int format, int width, int height, long long sideBytesPerBlock);
};

}  // namespace tessaly::media
