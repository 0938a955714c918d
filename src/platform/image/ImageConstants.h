#pragma once
// Fixed numbers of the image layer: the import outputs, the JPEG quality
// factors, the texture limits and the limits that keep hostile files out.

namespace tessaly::image {

// JPEG compression factors (0..1; 1.0 is the best quality). A factor f is
// written with the encoder's quality round(f x 100).
inline constexpr double kJpegFactorBest = 1.0;       // saveToJpegFile, thumbnails
inline constexpr double kJpegFactorSlidePicture = 0.98;
inline constexpr double kJpegFactorEdited = 0.9;     // blurred backgrounds, rotate, colour edits

// Import outputs, per photo.
inline constexpr int kSlidePictureMaxSide = 1280;          // "qmr_%.2f.jpg"
inline constexpr int kSlidePictureMaxSide1080p = 1920;     // when "Enable1080p" is set
inline constexpr int kBackgroundMaxSide = 640;             // "qmr_bk_%.2f.jpg"
inline constexpr double kBackgroundBlurRadius = 4.0;
inline constexpr int kThumbnailSourceMaxSide = 256;        // "thumb_%.2f.jpg" is cut from this
inline constexpr int kThumbnailWidth = 80;
inline constexpr int kThumbnailHeight = 70;

// Pictures handed to textures are fitted inside this many pixels a side.
inline constexpr int kTextureMaxSide = 2048;

// Hostile input. A file's declared picture size is checked before anything is
// decoded: a few kilobytes can claim a picture that would need gigabytes.
inline constexpr long long kMaxPixelCount = 150'000'000;   // 150 megapixels
inline constexpr int kMaxSide = 65'535;
inline constexpr long long kMaxFileBytes = 1'024LL * 1'024 * 1'024;  // 1 GiB

}  // namespace tessaly::image
