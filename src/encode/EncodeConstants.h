#pragma once
// Fixed names of the encoding and audio-mixing subsystem, spelled exactly as
// the rest of the system expects them.

namespace tessaly::encode {

// The one second of silence that stands in for the songs of a show that has
// none: a bundle resource found by name and type.
inline constexpr const char* kSilenceResourceName = "silence1s";
inline constexpr const char* kSilenceResourceType = "mp3";
// The resource folder of the application's sounds.
inline constexpr const char* kSoundsFolder = "sounds";

}  // namespace tessaly::encode
