/*
 * Estimates, before any decoding, how many pictures a video decoder keeps and what each one costs.
 * referencePictures tries three sources in turn. It first checks the codec descriptor for
 * intra-only. It then uses the count the sequence parameter set in the extradata declares, through
 * declaredReferencePictures. Last it falls back on level tables for H.264 and HEVC, or a fixed
 * count per codec. pictureCost adds the pixel bytes of one picture to side bytes for each 16 x 16
 * block. Every function is static and shares no state.
 */
#include "platform/media/DecoderBudget.h"

#include "platform/media/SequenceParameterSet.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>

namespace tessaly::media {

namespace {

// Macroblocks of decoded picture buffer by H.264 level (level_idc; 9 is 1b).
int h264DpbBlocks(int level) {
  struct Row {
    int level, blocks;
  };
  static constexpr Row kRows[] = {{9, 396},     {10, 396},    {11, 900},    {12, 2376},   {13, 2376},
                                  {20, 2376},   {21, 4752},   {22, 8100},   {30, 8100},   {31, 18000},
                                  {32, 20480},  {40, 32768},  {41, 32768},  {42, 34816},  {50, 110400},
                                  {51, 184320}, {52, 184320}, {60, 696320}, {61, 696320}, {62, 696320}};
  // A linear search of the table; a level not listed gives 0, which referencePictures treats like
  // no level at all.
  for (const Row& row : kRows)
    if (row.level == level) return row.blocks;
  return 0;
}

// Luma samples of the largest picture an HEVC level (30 x its number) allows.
long long hevcMaxLumaSamples(int level) {
  // A level of 0 or less, or one past the last step, gives 0, so the caller falls back on the cap.
  if (level <= 0) return 0;
  if (level <= 30) return 36864;
  if (level <= 60) return 122880;
  if (level <= 63) return 245760;
  if (level <= 90) return 552960;
  if (level <= 93) return 983040;
  if (level <= 123) return 2228224;
  if (level <= 156) return 8912896;
  if (level <= 186) return 35651584;
  return 0;
}

// Both the upper clamp and the answer whenever nothing better is known.
constexpr int kMostReferencePictures = 16;

}  // namespace

int DecoderBudget::declaredReferencePictures(const AVCodecParameters* par) {
  if (par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_HEVC) return -1;
  // With no extradata there is no parameter set to read, so the level tables decide instead.
  if (!par->extradata || par->extradata_size <= 0) return -1;
  return media::declaredReferencePictures(
      par->codec_id == AV_CODEC_ID_H264 ? ParameterSetCodec::H264 : ParameterSetCodec::Hevc, par->extradata,
      static_cast<std::size_t>(par->extradata_size));
}

int DecoderBudget::referencePictures(const AVCodecParameters* par) {
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
  // An intra-only codec never refers back to another picture, so it holds none besides the one
  // being decoded.
  if (descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY)) return 0;
  // A declared count of 0 is kept as it is; only -1 falls through to the level tables.
  if (const int declared = declaredReferencePictures(par); declared >= 0) return declared;
  // Blocks are 16 x 16 rounded up at each edge: 1920 x 1080 gives 120 x 68 = 8160.
  const long long blocks =
      ((static_cast<long long>(par->width) + 15) / 16) * ((static_cast<long long>(par->height) + 15) / 16);
  switch (par->codec_id) {
    case AV_CODEC_ID_H264: {
      const int dpb = h264DpbBlocks(par->level);
      if (dpb <= 0 || blocks <= 0) return kMostReferencePictures;
      // For example, level 40 at 1920 x 1080 gives 32768 / 8160 = 4 pictures. A picture larger
      // than the level's buffer still gets 1.
      return static_cast<int>(std::clamp<long long>(dpb / blocks, 1, kMostReferencePictures));
    }
    case AV_CODEC_ID_HEVC: {
      const long long maxLuma = hevcMaxLumaSamples(par->level);
      const long long luma = static_cast<long long>(par->width) * par->height;
      if (maxLuma <= 0 || luma <= 0) return kMostReferencePictures;
      // At level 120 (2228224 samples), 1920 x 1080 = 2073600 is above three quarters (1671168),
      // so it gets 6.
      if (luma <= maxLuma / 4) return 16;
      if (luma <= maxLuma / 2) return 12;
      if (luma <= maxLuma * 3 / 4) return 8;
      return 6;
    }
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
      return 8;
    case AV_CODEC_ID_VP8:
      return 3;
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1:
      return 2;
    default:
      return kMostReferencePictures;
  }
}

// Lists the same codecs that referencePictures gives a count of their own.
bool DecoderBudget::predictsByMotion(int codecId) {
  switch (codecId) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP8:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1:
      return true;
    default:
      return false;
  }
}

long long DecoderBudget::pictureCost(int format, int width, int height, long long sideBytesPerBlock) {
  const long long blocks = ((static_cast<long long>(width) + 15) / 16) * ((static_cast<long long>(height) + 15) / 16);
  long long bytes = 0;
  // An alignment of 1 counts rows without padding; a negative format or a failed size falls
  // through to the estimate below.
  if (format >= 0) bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1);
  if (bytes <= 0) bytes = 8LL * width * height;  // not known: the widest common form
  // Pass 0 as sideBytesPerBlock for a codec that does not predict by motion.
  return bytes + blocks * sideBytesPerBlock;
}

}  // namespace tessaly::media
