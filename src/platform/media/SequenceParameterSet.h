#pragma once
// Reads how many pictures an H.264 or HEVC stream keeps to refer back to,
// from its sequence parameter set, before any decoder is opened: H.264's
// max_num_ref_frames, HEVC's sps_max_dec_pic_buffering (of its highest
// temporal layer). The set is looked for in a decoder configuration record
// (an MP4's avcC or hvcC) or in an Annex B byte stream (start codes), as a
// stream's extradata or its first packet hold it. Private to
// src/platform/media. Pure and bounded by its input.

#include <cstddef>
#include <cstdint>

namespace tessaly::media {

enum class ParameterSetCodec { H264, Hevc };

// The count the first sequence parameter set declares (0 to 16), or -1 when
// the bytes hold none that can be read that far, or the set is damaged (a
// value read on the way lies outside its legal range).
int declaredReferencePictures(ParameterSetCodec codec, const std::uint8_t* data, std::size_t size);

}  // namespace tessaly::media
