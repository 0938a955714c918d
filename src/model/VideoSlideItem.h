#pragma once
// The slide of an imported video clip (item type 3). It keeps the path of
// its clip copy, reads the clip's pictures one at a time for the slide
// drawing, paces that reading against the show clock (the wall clock in
// preview, the frame time of the rendered frame in an export), plays the
// clip's own sound in preview, and makes the slide's still pictures from
// the clip. Its durations follow the clip's length.
//
// Threads: a new slide is prepared (opened, its sound loaded, its still
// pictures written) by one thread, usually a worker, that owns it alone until
// it hands the slide to the main thread; from then on it is edited on the
// main thread. LoadOneFrameToOpenGLTexture() runs on whichever thread draws. Everything touching the reader takes the
// slide's reading lock, so stopping or resetting on one thread never tears
// the reader down while another thread reads from it. GL stays out of this
// class: it hands out the current picture's bytes (currentPicture()), and the
// renderer uploads them into the slide's texture in its own context.

#include "model/ClipPacing.h"
#include "model/SlideItem.h"
#include "platform/media/ReadingInterrupt.h"

#include <QByteArray>
#include <QSize>
#include <QSizeF>

#include <functional>

#include <memory>
#include <mutex>

namespace tessaly {

class ClipFrameQueue;
class ClipStream;
struct ClipFrame;
struct ClipInfo;

class VideoSlideItem : public SlideItem {
 public:
  // Photo defaults, then item type 3, custom durations (music
  // synchronisation leaves a clip alone), both zooms 1.0, no reader.
  VideoSlideItem();
  ~VideoSlideItem() override;

  // A new clip slide for `path`, opened, with durations from its length and
  // reading started. nullptr with *error when the clip cannot be opened or
  // decoded: such a clip makes no slide.
  static std::shared_ptr<VideoSlideItem> makeWithClip(const QString& path, QString* error = nullptr);
  // The whole preparation of an added clip: makeWithClip(), then the still
  // pictures written into `folder`. Slow (opens and decodes the clip): meant
  // for a worker thread. nullptr with *error when the clip cannot be opened
  // or has no picture that decodes; no picture is left in `folder` then.
  static std::shared_ptr<VideoSlideItem> makeWithClipAndPictures(const QString& path, const QString& folder,
                                                                 QString* error = nullptr);

  // Tests: called with "open", "orientation", "sound" or "picture" on the
  // thread that opens, probes, loads the sound of or decodes a picture of a
  // clip being prepared. Set it while no clip is being prepared; null stops.
  using PreparationStepObserver = std::function<void(const char* step)>;
  static void setPreparationStepObserver(PreparationStepObserver observer);

  QString archiveClassName() const override;
  QStringList archiveClassHierarchy() const override;
  // The slide keys, then "strVideoFilePath" (always written, "" when none).
  void encodeWithCoder(KeyedArchiver& coder) const override;
  // The slide keys, then custom durations, type 3 and the stored path. The
  // clip opens in didLoadFromBundle(), from the bundle's own copy.
  bool initWithCoder(KeyedUnarchiver& coder) override;
  // Opens the bundle's copy of the clip; false with *error (a sentence for
  // the user) when it cannot be opened. The slide stays either way.
  bool didLoadFromBundle(const QString& contentsPath, QString* error = nullptr) override;
  // A new clip slide carrying only the clip path; nothing is opened.
  std::shared_ptr<SlideItem> copy() const override;
  bool iSItemReady() const override { return true; }
  bool iSItemReadyIn(const QString&) const override { return true; }
  // Back to the start: reading and sound stop; the next frame 0 starts again.
  // The reading's end (readingError(), readingStoppedError()) goes with it:
  // a run (a play, an export) starts here (SlideshowDirector's set-up), and
  // a reading stopped in one run never ends the next.
  void resetVideoItem() override;
  // The clip whose sound the audio mixer adds at the slide's start.
  QString strVideoFilePath() const override;
  QString soundMovieFilePath() const override;
  void setStrVideoFilePath(const QString& path);

  // Checks that the clip at `path` opens (ClipDecodeRoute: where decoding is
  // bounded), sets the durations from its length and adds its sound; its
  // pictures are read once the show plays or exports it. False with *error
  // (a sentence for the user) when the clip cannot be opened; the slide then
  // keeps its durations and never shows a picture.
  bool PrepareVideoItem(const QString& path, QString* error = nullptr);
  // Writes the picture, blurred background and 80 x 70 thumbnail from the
  // clip into the open project's "Contents" folder (or `folder`) and sets
  // the slide's names for them. False with *error (a sentence for the user)
  // when the clip has no picture that decodes or a picture cannot be
  // written; nothing is left behind and the names stay as they were then.
  bool LoadVideoThumbnail(QString* error = nullptr);
  bool getVideoThumbnail(const QString& folder, QString* error = nullptr);
  // The time the still pictures are taken at: 1 s, or half the photo time
  // (truncated to 1/600 s) when that is 1 s or less.
  double thumbnailTime() const;

  // Brings the current picture to the one the show clock asks for at
  // `frame` of the slide (frame 0 restarts the clip). In an export the clock
  // is the frame's own time and the clip is decoded here, on the export's
  // thread. In preview the clock is the wall clock and the pictures are
  // decoded ahead by a worker (ClipFrameQueue): this call only takes a ready
  // one, never opens or decodes the clip (the preview draws on the GUI
  // thread), and holds the picture on screen while the worker lags. Always
  // true.
  bool LoadOneFrameToOpenGLTexture(quint64 frame);
  // Starts the preview's decoding worker ahead of the slide being shown (the
  // slide loader calls it while earlier slides play). True once the preview
  // has a picture of the clip to show: one decoded and waiting, one shown
  // already, or none will come (no clip, or it cannot be decoded). While
  // false, `whenShowable` (if given) runs once, on the decoding worker, when
  // that changes.
  bool preparePreviewPictures(std::function<void()> whenShowable = {});
  // Stops the preview's decoding worker and lets its pictures go (the show
  // stopped); the next play starts it again.
  void releasePreviewPictures();
  // True while the preview's worker replaces the clip's lost reader and has
  // no picture: the show holds, so the clip resumes where it was rather
  // than the show running past it (the next frame drawn takes the clip's
  // pacing on from where the hold began).
  bool holdsPreview() override;
  // The same with the clock given (tests, and callers that keep their own).
  bool loadFrameAtShowTime(quint64 frame, double showClock, bool exporting);

  // The reader's life. StartReading() restarts from the first picture;
  // stopReading() drops the reader (always true).
  void StartReading();
  bool setUpReaderReturningError(QString* error = nullptr);
  bool stopReading();
  bool isReading() const;
  // The reader's error after a part-way failure, "" otherwise.
  QString readingError() const;
  // The error that ends an export: the export's reading of the clip was
  // stopped from outside its decoder (its helper passed a bound, crashed or
  // stopped answering; ClipStream::readingStopped). It names the clip. ""
  // otherwise, also for a clip whose own data fails part-way (its last good
  // picture stays, as in preview).
  QString readingStoppedError() const;

  // Adds the first sound of `path` at `seconds` (whole seconds) to the
  // clip's own sound, at volume 0.8. False for "", a file without sound, or
  // a failed insertion.
  bool AddSlideItemMusic(const QString& path, float seconds);
  bool hasClipSound() const;
  // Start and pause the clip's own sound; the work runs on the main queue.
  void playAudio();
  void stopAudioPlaying();
  bool bAudio() const;

  // The picture to show: bytes A, R, G, B per pixel, top row first, and a
  // number that changes whenever the picture does. Null before the first.
  // The frame may hold a slot of its stream's picture ring: a caller holds
  // it only while it uses it (the drawing thread, for its upload).
  struct Picture {
    std::shared_ptr<const ClipFrame> frame;
    quint64 generation = 0;
  };
  Picture currentPicture() const;

  // Orientation code of the clip (see VideoOrientation.h); 99 before it opens.
  qint32 videoOrientation() const;
  QSizeF videoSize() const;
  QSize videoDimensions() const;   // of the last picture read
  quint32 videoType() const;       // pixel format of the pictures (32: A, R, G, B bytes)
  // Clip time of the picture shown, seconds.
  double currentClipTime() const;

  // The renderer's texture holding the picture, and the picture number it
  // was last filled with. Set and read on the drawing thread.
  std::shared_ptr<TextureObject> videoTexture() const;
  quint64 videoTextureGeneration() const;
  void setVideoTexture(std::shared_ptr<TextureObject> texture, quint64 generation);
  // The slide's textures and the clip's picture texture.
  void releaseAllTextures() override;

 private:
  struct Sound;
  bool openLocked(const QString& path, QString* error);
  bool checkLocked(const QString& path, QString* error);
  void adoptClipLocked(const QString& path, const ClipInfo& info);
  void takeNextFrameLocked(double showClock);
  // The export's reader ended (the clip's end, or a failure): its words,
  // and whether its reading was stopped from outside its decoder.
  void noteReadingEndLocked();
  bool loadPreviewFrame(quint64 frame, double showClock);
  void adoptPictureLocked(std::shared_ptr<const ClipFrame> next, double showClock);
  // The picture shown is lent by the stream it came from (a slot of its
  // picture ring): before a stream goes, it is copied out (keepPictureLocked)
  // so the ring goes with the stream. Every end of a stream goes through these.
  void keepPictureLocked();
  void endExportReadingLocked();
  std::unique_ptr<ClipFrameQueue> takePreviewQueueLocked();

  mutable std::mutex readMutex_;  // reader, pacing and picture
  QString strVideoFilePath_;      // as stored and saved
  QString openedPath_;            // what was opened (the bundle's copy)
  std::shared_ptr<ClipStream> assetReader_;  // an export's reader
  std::shared_ptr<ReadingInterrupt> exportInterrupt_;  // the one assetReader_ was opened with
  std::unique_ptr<ClipFrameQueue> frameQueue_;  // the preview's decoding worker
  QString readingError_;
  bool readingStopped_ = false;  // the export's stream was stopped (readingStoppedError)
  ClipPacingState pacing_;
  bool showHeld_ = false;  // the preview held the show for this clip (holdsPreview)
  std::shared_ptr<const ClipFrame> picture_;
  quint64 generation_ = 0;
  qint32 videoOrientation_ = 99;
  QSizeF videoSize_;
  QSize videoDimensions_;
  quint32 videoType_ = 0;
  std::shared_ptr<Sound> sound_;
  std::shared_ptr<TextureObject> videoTexture_;
  quint64 videoTextureGeneration_ = 0;
};

}  // namespace tessaly
