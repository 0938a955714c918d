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

// ---- Movie export ------------------------------------------------------------
// The frame pipe of a movie export, in the private temporary folder (printf
// format of the process id).
inline constexpr const char* kMovieFifoNameFormat = "v_fifo_%i";
// The stem of the temporary soundtrack and of the DVD and ffmpeg routes'
// pipes, and their names (%@ is the stem).
inline constexpr const char* kTempFileStem = "10468DAE-4D11-4C1B-893C-A7C0DF8AA810";
inline constexpr const char* kTempAudioNameFormat = "%@_temp_audio.m4a";
inline constexpr const char* kVideoFifoNameFormat = "%@_video_fifo";
inline constexpr const char* kAudioFifoNameFormat = "%@_audio_fifo";
// The extension of a protected (DRM) song, compared ignoring case.
inline constexpr const char* kProtectedSongExtension = "m4p";

// Notifications.
inline constexpr const char* kNotifyEncodeMpegiiProgress = "NOTIFY_ENCODE_MPEGII_PROGRESS";
inline constexpr const char* kNotifyEncodeMovieFinished = "NOTIFY_ENCODE_MOVIE_FINISHED";

// Progress table keys and steps.
inline constexpr const char* kProgressKeyProgress = "progress";
inline constexpr const char* kProgressKeyBaseInfo = "baseinfo";
inline constexpr const char* kProgressKeyStart = "start";
inline constexpr const char* kProgressKeyStep = "step";
inline constexpr const char* kProgressKeyDesc = "desc";
inline constexpr const char* kStepTempBackgroundMusic = "tempbackgroundmusic";
inline constexpr const char* kStepFFMMpegIIDVD = "ffmmpegiidvd";
inline constexpr const char* kStepFFMMP4 = "ffmmp4";

// Result dictionary of an export that could not start or failed.
inline constexpr const char* kResultKeyResult = "result";
inline constexpr const char* kResultKeyDesc = "desc";
inline constexpr const char* kResultKeyErrno = "errno";

// Share options.
inline constexpr const char* kShareOptionVideoSize = "VideoSize";
inline constexpr const char* kShareOptionOutputFullPath = "strOutputFullPath";

// Render thread arguments.
inline constexpr const char* kArgVideoFifo = "strVideoFIFO";
inline constexpr const char* kArgAudioFifo = "strAudioFIFO";
inline constexpr const char* kArgEncoderController = "encoderController";

// The frame program of the converters (resources/shaders/<name>.vsh/.fsh).
inline constexpr const char* kShaderSimple = "Shader_simple";
inline constexpr const char* kShaderYuv = "Shader_yuv";
// The YUV converter's inspection file, in the private temporary folder.
inline constexpr const char* kYuvInspectionFileName = "test.yuv";

// ---- The ffmpeg movie route ---------------------------------------------------
// The tool it runs, found on the search path.
inline constexpr const char* kFFmpegTool = "ffmpeg";
// The output options after the two inputs (the audio encoder is FFmpeg's
// own "aac"; x264 gets 4:2:0 pictures so that players take its profile).
inline constexpr const char* kFFmpegMP4OutputOptions =
    "-vcodec libx264 -acodec aac -ac 2 -ab 128k -pix_fmt yuv420p -f mp4";

// ---- User-visible texts (passed through localized()) --------------------------
inline constexpr const char* kTextProtectedMusic =
    "The protected music file(s) exist in project. Please remove the following files to have a try:";
inline constexpr const char* kTextInputNotCompatible =
    "An input that accepts media data of a type that is not compatible with the receiver, or with output "
    "settings that are not compatible with the receiver, cannot be added.";
inline constexpr const char* kTextOutputNotCompatible =
    "An output that reads from a track of an asset other than the asset used to initialize the receiver "
    "cannot be added.";
inline constexpr const char* kTextCannotReadSong =
    "Can't read %@ song's data correctly, please try to change the song to another one.";
inline constexpr const char* kTextCannotOpenPipe = "Can not open video named pipe!";
inline constexpr const char* kTextEncodingProgress = "Encoding slideshow to video now, please waiting...\n\n%.2f%%";
inline constexpr const char* kTextCreatingBackgroundMusic = "Creating background music ...";
inline constexpr const char* kTextEncodingSlideshow = "Encoding slideshow to video now, please waiting...";
inline constexpr const char* kTextDVDStreamStep = "Creating DVD video stream ...";

}  // namespace tessaly::encode
