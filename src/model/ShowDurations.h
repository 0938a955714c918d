#pragma once
// The range of a duration the show takes from outside (a project file, a
// clip's or a song's probed length) and the seconds-to-frames conversions of
// the show timing. Every conversion is defined for any input: NaN and
// negative values give 0 frames, and nothing converts past kMaxShowFrames,
// so a damaged file can neither make a conversion undefined nor wrap a
// length around.

#include <QtGlobal>

namespace tessaly::model {

// A slide's photo or transition time, a project's default durations and a
// song's length are at most a day: far past any real show, and small enough
// that sums over thousands of slides stay exact in frames.
inline constexpr double kMaxDurationSeconds = 24.0 * 60.0 * 60.0;

// What a new slide and a new project start with, and what a stored duration
// that is not a number at all reads as.
inline constexpr float kDefaultPhotoSeconds = 4.0f;
inline constexpr float kDefaultTransitionSeconds = 2.0f;

// No frame count the timing computes goes past this (a million days at
// 30 frames a second); it fits every integer type the counts travel in.
inline constexpr quint64 kMaxShowFrames = quint64(1) << 42;

// A duration read from outside: NaN becomes `fallback`, negative values 0,
// and values past kMaxDurationSeconds (infinity included) that limit.
float clampedDuration(double seconds, float fallback);

// True when `seconds` is a duration clampedDuration keeps as it is.
bool isSaneDuration(double seconds);

// Whole frames of a frame count held as a floating-point value: truncated,
// 0 for NaN and negative values, at most kMaxShowFrames.
quint64 truncatedFrameCount(double frames);

// Seconds x frame rate with the product taken in single precision, rounded
// to the nearest frame, with the same bounds.
quint64 roundedFrameCount(float seconds, float rate);

// The same truncation narrowed to int, for the counts kept as int.
int truncatedFrameCountInt(double frames);

}  // namespace tessaly::model
