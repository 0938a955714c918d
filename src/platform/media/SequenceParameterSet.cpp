#include "platform/media/SequenceParameterSet.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace tessaly::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kSpsMostReferencePictures = 16;
constexpr int kH264SpsType = 7;
constexpr int kHevcSpsType = 33;

// Reads a NAL unit's payload bit by bit, most significant first; reading
// past its end marks the reader failed (every later read gives 0).
class BitReader {
 public:
  explicit BitReader(const Bytes& bytes) : bytes_(bytes) {}
  bool failed() const { return failed_; }
  std::uint32_t bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (position_ >= bytes_.size() * 8) {
        failed_ = true;
        return 0;
      }
      value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
      ++position_;
    }
    return value;
  }
  void skip(int count) { bits(count); }
  // Exp-Golomb codes: unsigned (ue) and signed (se), at most 32 bits long.
  // A value past `most` (or below `least`), its syntax element's legal
  // range, is damage: the reader fails. Nothing computed from a read value
  // can then overflow.
  std::uint32_t ue(std::uint32_t most) {
    const std::uint32_t value = ue();
    if (value <= most) return value;
    failed_ = true;
    return 0;
  }
  std::int32_t se(std::int32_t least, std::int32_t most) {
    const std::int32_t value = se();
    if (value >= least && value <= most) return value;
    failed_ = true;
    return 0;
  }
  std::uint32_t ue() {
    int zeros = 0;
    while (bits(1) == 0) {
      if (failed_ || ++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    return ((1u << zeros) - 1) + bits(zeros);
  }
  std::int32_t se() {
    const std::uint32_t code = ue();
    return code & 1 ? std::int32_t((code + 1) / 2) : -std::int32_t(code / 2);
  }

 private:
  const Bytes& bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

// A NAL unit without its emulation-prevention bytes (0x03 after two zeros).
Bytes unescaped(const std::uint8_t* data, std::size_t size) {
  Bytes out;
  out.reserve(size);
  int zeros = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

int nalType(ParameterSetCodec codec, std::uint8_t header) {
  return codec == ParameterSetCodec::H264 ? header & 0x1F : (header >> 1) & 0x3F;
}

// The first sequence parameter set, header included, or nothing.
std::optional<Bytes> findSps(ParameterSetCodec codec, const std::uint8_t* data, std::size_t size) {
  const int spsType = codec == ParameterSetCodec::H264 ? kH264SpsType : kHevcSpsType;
  if (size >= 7 && data[0] == 1) {
    // A decoder configuration record: avcC lists its sequence parameter sets
    // after 5 bytes, hvcC its arrays of NAL units after 22 (each array's
    // type, count, then each unit's 16-bit length and bytes).
    std::size_t at = codec == ParameterSetCodec::H264 ? 5 : 22;
    if (at >= size) return std::nullopt;
    const int groups = codec == ParameterSetCodec::H264 ? 1 : data[at++];
    for (int g = 0; g < groups; ++g) {
      int count = 0;
      if (codec == ParameterSetCodec::H264) {
        count = data[at++] & 0x1F;
      } else {
        if (at + 3 > size) return std::nullopt;
        at += 1;
        count = data[at] << 8 | data[at + 1];
        at += 2;
      }
      for (int i = 0; i < count; ++i) {
        if (at + 2 > size) return std::nullopt;
        const std::size_t length = std::size_t(data[at] << 8 | data[at + 1]);
        at += 2;
        if (length == 0 || at + length > size) return std::nullopt;
        if (nalType(codec, data[at]) == spsType) return unescaped(data + at, length);
        at += length;
      }
    }
    return std::nullopt;
  }
  // An Annex B stream: units begin after 00 00 01.
  for (std::size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const std::size_t begin = i + 3;
    if (nalType(codec, data[begin]) != spsType) continue;
    std::size_t end = begin;
    while (end + 2 < size && !(data[end] == 0 && data[end + 1] == 0 && data[end + 2] <= 1)) ++end;
    if (end + 2 >= size) end = size;
    return unescaped(data + begin, end - begin);
  }
  return std::nullopt;
}

// A scaling list: each entry a delta_scale of -128..127 from the last.
void skipScalingList(BitReader& r, int entries) {
  int last = 8, next = 8;
  for (int j = 0; j < entries && !r.failed(); ++j) {
    if (next != 0) next = (last + r.se(-128, 127) + 256) % 256;
    last = next == 0 ? last : next;
  }
}

int h264References(const Bytes& sps) {
  BitReader r(sps);
  r.skip(8);  // NAL header
  const std::uint32_t profile = r.bits(8);
  r.skip(16);  // constraint flags, level
  r.ue(31);    // seq_parameter_set_id
  static constexpr std::uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
    const std::uint32_t chroma = r.ue(3);
    if (chroma == 3) r.skip(1);  // separate_colour_plane_flag
    r.ue(6);                     // bit depths, less 8
    r.ue(6);
    r.skip(1);  // qpprime_y_zero_transform_bypass_flag
    if (r.bits(1)) {
      for (int i = 0; i < (chroma != 3 ? 8 : 12) && !r.failed(); ++i)
        if (r.bits(1)) skipScalingList(r, i < 6 ? 16 : 64);
    }
  }
  r.ue(12);  // log2_max_frame_num_minus4
  const std::uint32_t pocType = r.ue(2);
  if (pocType == 0) {
    r.ue(12);  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    r.skip(1);
    r.se();
    r.se();
    const std::uint32_t cycle = r.ue();
    if (cycle > 255) return -1;
    for (std::uint32_t i = 0; i < cycle && !r.failed(); ++i) r.se();
  }
  const std::uint32_t references = r.ue();
  if (r.failed()) return -1;
  return int(std::min<std::uint32_t>(references, kSpsMostReferencePictures));
}

int hevcReferences(const Bytes& sps) {
  BitReader r(sps);
  r.skip(16);  // NAL header
  r.skip(4);   // sps_video_parameter_set_id
  const int subLayers = int(r.bits(3));  // sps_max_sub_layers_minus1, 0..6
  if (subLayers > 6) return -1;
  r.skip(1);
  // profile_tier_level: the general profile (88 bits) and level (8), the
  // sub-layers' presence flags, padding to 8 of them, their profiles and levels.
  r.skip(96);
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (int i = 0; i < subLayers; ++i) {
    profilePresent[i] = r.bits(1);
    levelPresent[i] = r.bits(1);
  }
  if (subLayers > 0)
    for (int i = subLayers; i < 8; ++i) r.skip(2);
  for (int i = 0; i < subLayers; ++i) {
    if (profilePresent[i]) r.skip(88);
    if (levelPresent[i]) r.skip(8);
  }
  r.ue(15);                     // sps_seq_parameter_set_id
  if (r.ue(3) == 3) r.skip(1);  // chroma_format_idc, separate_colour_plane_flag
  r.ue();                      // picture width and height
  r.ue();
  if (r.bits(1)) {  // conformance window
    for (int i = 0; i < 4; ++i) r.ue();
  }
  r.ue(8);   // bit depths, less 8
  r.ue(8);
  r.ue(12);  // log2_max_pic_order_cnt_lsb_minus4
  const bool everyLayer = r.bits(1);
  std::uint32_t buffering = 0;
  for (int i = everyLayer ? 0 : subLayers; i <= subLayers && !r.failed(); ++i) {
    buffering = r.ue() + 1;  // sps_max_dec_pic_buffering_minus1
    r.ue();                  // reorder and latency
    r.ue();
  }
  if (r.failed()) return -1;
  return int(std::min<std::uint32_t>(buffering, kSpsMostReferencePictures));
}

}  // namespace

int declaredReferencePictures(ParameterSetCodec codec, const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0) return -1;
  const std::optional<Bytes> sps = findSps(codec, data, size);
  if (!sps) return -1;
  return codec == ParameterSetCodec::H264 ? h264References(*sps) : hevcReferences(*sps);
}

}  // namespace tessaly::media
