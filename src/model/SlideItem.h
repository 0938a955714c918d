#pragma once
// One slide of the show: a photo, and the base of the clip slide
// (VideoSlideItem) and the composition slide (QuartzSlideItem). It keeps the
// slide's media file names, pan-and-zoom and rotation ranges, durations,
// transition choice, caption, sound and timeline geometry, and stores itself
// in the project archive as an element of the slide list.
//
// Threads: edited on the main thread; the director's loader and the export
// threads read it while a show plays (edits stop playback first). Text and
// dictionary fields are guarded so a read on another thread never sees a
// half-written value.
//
// Subclasses: override archiveClassName()/archiveClassHierarchy(), call the
// base encodeWithCoder/initWithCoder first and add their keys after; override
// copy(), iSItemReady() and resetVideoItem() as their kind needs.

#include "platform/archive/Coding.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

namespace tessaly {

class TextureObject;  // rendering subsystem; the slide only holds and drops them

class SlideItem : public Coding {
 public:
  enum ItemType : qint32 { kItemTypePhoto = 1, kItemTypeQuartzComposer = 2, kItemTypeVideo = 3 };

  // Defaults: 4.0 s photo, 2.0 s transition, photo type, default caption and
  // subtitle dictionaries, and a random pan-and-zoom pattern (SetRandomPanzoom).
  SlideItem();
  ~SlideItem() override;

  QString archiveClassName() const override;
  void encodeWithCoder(KeyedArchiver& coder) const override;
  bool initWithCoder(KeyedUnarchiver& coder) override;

  // A new slide carrying the pan points, zooms, picture/thumbnail/background
  // names, a copy of the caption, both durations, the sound and the type;
  // everything else keeps the defaults (no transition, no description, zero
  // rotations, not customised, unlocked).
  virtual std::shared_ptr<SlideItem> copy() const;
  // The plain slide's copy (every file name kept, where a clip slide's own
  // copy drops its poster picture's name) whose file name getters join the
  // names with `contentsPath`, the "Contents" folder of the project the
  // slide belongs to, and not with the project open when they are read: a
  // worker handed it reads and writes that project's files only, even after
  // another project has opened. "" answers "" for every name.
  std::shared_ptr<SlideItem> copyInFolder(const QString& contentsPath) const;
  // True when the slide's picture file exists (the loader waits on it).
  virtual bool iSItemReady() const;
  // The same for the slide of a project whose "Contents" folder is
  // `contents` (a project not open yet).
  virtual bool iSItemReadyIn(const QString& contents) const;
  // Rewinds a clip slide's reader and sound; nothing for other slides.
  virtual void resetVideoItem() {}
  // True while the preview must hold the show at this slide rather than
  // draw it: a clip slide whose reader is being replaced (its pictures are
  // away for a moment, not late). Asked on the drawing thread before each
  // preview frame of the slide; false for other slides.
  virtual bool holdsPreview() { return false; }
  // Called by the project loader on every slide once the project is read,
  // with the "Contents" folder of the bundle it came from (the project is
  // not open yet). A slide that plays a file of the bundle opens it here:
  // resolvedClipPath() turns the path it stored, which may name another
  // machine or an older place of the bundle, into the copy in this bundle;
  // the stored path itself is kept for saving back. Nothing for photos.
  // False with *error when the slide's file cannot be opened; the slide
  // stays in the show. May run on the loading thread, which owns the
  // project until it hands it over.
  virtual bool didLoadFromBundle(const QString& contentsPath, QString* error = nullptr) {
    (void)contentsPath;
    (void)error;
    return true;
  }
  // "<contentsPath>/videos/<last component of storedPath>"; "" when either
  // is empty or the name is "." or "..".
  static QString resolvedClipPath(const QString& contentsPath, const QString& storedPath);
  // Called by the project loader before didLoadFromBundle, with the bundle
  // and its "Contents" folder: a picture, thumbnail, background or caption
  // picture name whose file there is a link leading out of the bundle is
  // forgotten, so the slide treats it as missing (a slide without its
  // picture is dropped when the project opens). Looks at the disk.
  void forgetFilesLeadingOutOf(const QString& bundle, const QString& contentsPath);
  // Full path of the movie whose sound the slide carries (a clip slide's
  // clip, a Quartz Composer slide's movie); "" for photos.
  virtual QString strVideoFilePath() const { return {}; }
  // The movie whose sound the audio mixer plays: strVideoFilePath(), but
  // for a clip slide only the clip it opened (its copy in the project), never
  // a path it merely stored.
  virtual QString soundMovieFilePath() const { return strVideoFilePath(); }

  // New random effect number (0-3) and one of the eight pan/zoom patterns,
  // drawn from RandomSource::shared().
  void SetRandomPanzoom();

  // ---- Media file names --------------------------------------------------
  // Getters answer the full path inside the open project's "Contents"
  // folder (a copyInFolder() copy: its own folder), or "" when no name is
  // stored (or no project is open). Setters
  // keep only the last path component of what they are given ("" clears).
  QString fileName() const;
  void setFileName(const QString& name);
  QString backgroudImageFileName() const;
  void setBackgroudImageFileName(const QString& name);
  QString textImageFileName() const;
  void setTextImageFileName(const QString& name);
  QString strThumbFileName() const;
  void setStrThumbFileName(const QString& name);

  // ---- Texts and dictionaries ---------------------------------------------
  QString strPhotoDescription() const;
  void setStrPhotoDescription(const QString& text);
  // {"name", "image_name", "index", "category"}; empty means a random
  // transition each time.
  QVariantMap transitionInfo() const;
  void setTransitionInfo(const QVariantMap& info);
  QVariantMap subtitleFontInfo() const;
  void setSubtitleFontInfo(const QVariantMap& info);
  // The caption: "FontName", "FontSize", "FontColor" (QColor), "Text", ...
  QVariantMap textInfo() const;
  void setTextInfo(const QVariantMap& info);
  // Full path of a sound played from the slide's start; "" when none.
  QString strSoundFileName() const;
  void setStrSoundFileName(const QString& path);
  // Full path the slide was imported from, kept as given.
  QString strOriginalFileName() const;
  void setStrOriginalFileName(const QString& path);

  // ---- Pan, zoom, rotation (fractions, factors, radians) -------------------
  QPointF panStartPoint() const { return panStartPoint_; }
  void setPanStartPoint(QPointF p) { panStartPoint_ = p; }
  QPointF panEndPoint() const { return panEndPoint_; }
  void setPanEndPoint(QPointF p) { panEndPoint_ = p; }
  double zoomStart() const { return zoomStart_; }
  void setZoomStart(double z) { zoomStart_ = z; }
  double zoomEnd() const { return zoomEnd_; }
  void setZoomEnd(double z) { zoomEnd_ = z; }
  double rx() const { return rx_; }
  void setRx(double v) { rx_ = v; }
  double ry() const { return ry_; }
  void setRy(double v) { ry_ = v; }
  double rz() const { return rz_; }
  void setRz(double v) { rz_ = v; }
  double rotate_x_start() const { return rotateXStart_; }
  void setRotate_x_start(double v) { rotateXStart_ = v; }
  double rotate_x_end() const { return rotateXEnd_; }
  void setRotate_x_end(double v) { rotateXEnd_ = v; }
  double rotate_y_start() const { return rotateYStart_; }
  void setRotate_y_start(double v) { rotateYStart_ = v; }
  double rotate_y_end() const { return rotateYEnd_; }
  void setRotate_y_end(double v) { rotateYEnd_ = v; }
  double rotate_z_start() const { return rotateZStart_; }
  void setRotate_z_start(double v) { rotateZStart_ = v; }
  double rotate_z_end() const { return rotateZEnd_; }
  void setRotate_z_end(double v) { rotateZEnd_ = v; }
  qint32 nSlideEffect() const { return nSlideEffect_; }
  void setNSlideEffect(qint32 v) { nSlideEffect_ = v; }
  bool bPanZoomCustomized() const { return bPanZoomCustomized_; }
  void setBPanZoomCustomized(bool v) { bPanZoomCustomized_ = v; }

  // ---- Durations (seconds) and frame counts --------------------------------
  float fSecPhotoDuration() const { return fSecPhotoDuration_; }
  void setFSecPhotoDuration(float s) { fSecPhotoDuration_ = s; }
  float fSecTransitionDuration() const { return fSecTransitionDuration_; }
  void setFSecTransitionDuration(float s) { fSecTransitionDuration_ = s; }
  bool bCustomDurationFlag() const { return bCustomDurationFlag_; }
  void setBCustomDurationFlag(bool v) { bCustomDurationFlag_ = v; }
  // Seconds x the project frame rate, rounded to the nearest frame (the
  // product taken in single precision).
  quint64 nPhotoDuration() const;
  quint64 nTransitionDuration() const;

  // ---- Kind, size, timeline -------------------------------------------------
  qint32 itemType() const { return itemType_; }
  void setItemType(qint32 type) { itemType_ = type; }
  // The last slide's transition is not played, except a clip's: its last
  // seconds lie under its transition (its photo part is the clip's length
  // less the transition), so as the show's last slide it plays them there,
  // to the clip's end, rather than being cut short.
  bool playsTransitionAsLastSlide() const { return itemType_ == kItemTypeVideo; }
  qint32 width() const { return width_; }
  void setWidth(qint32 w) { width_ = w; }
  qint32 height() const { return height_; }
  void setHeight(qint32 h) { height_ = h; }
  bool bSelectedState() const { return bSelectedState_; }
  void setBSelectedState(bool v) { bSelectedState_ = v; }
  // Start (seconds) of the item on a text layer, or of the slide in the show
  // as the timeline layout last placed it.
  float fSecStartTimePosition() const { return fSecStartTimePosition_; }
  void setFSecStartTimePosition(float s) { fSecStartTimePosition_ = s; }
  QRectF timelineRect() const { return timelineRect_; }
  void setTimelineRect(const QRectF& r) { timelineRect_ = r; }
  QRectF rectPhotoDuration() const { return rectPhotoDuration_; }
  void setRectPhotoDuration(const QRectF& r) { rectPhotoDuration_ = r; }
  QRectF rectTransitionDuration() const { return rectTransitionDuration_; }
  void setRectTransitionDuration(const QRectF& r) { rectTransitionDuration_ = r; }
  QRectF rectThumbnailIcon() const { return rectThumbnailIcon_; }
  void setRectThumbnailIcon(const QRectF& r) { rectThumbnailIcon_ = r; }
  QRectF rectTransitionIcon() const { return rectTransitionIcon_; }
  void setRectTransitionIcon(const QRectF& r) { rectTransitionIcon_ = r; }

  // ---- Textures ---------------------------------------------------------------
  // Built by the slide-picture code and the loaders on their GL threads; the
  // slide holds what it is handed and drops it in the release operations and
  // on destruction. Set, read and release them on the thread whose context
  // owns them.
  std::shared_ptr<TextureObject> textureObj() const { return textureObj_; }
  void setTextureObj(std::shared_ptr<TextureObject> t) { textureObj_ = std::move(t); }
  std::shared_ptr<TextureObject> textTextureObj() const { return textTextureObj_; }
  void setTextTextureObj(std::shared_ptr<TextureObject> t) { textTextureObj_ = std::move(t); }
  std::shared_ptr<TextureObject> backgroundTextureObj() const { return backgroundTextureObj_; }
  void setBackgroundTextureObj(std::shared_ptr<TextureObject> t) { backgroundTextureObj_ = std::move(t); }
  void releaseTextureObj() { textureObj_.reset(); }
  void releaseStringTextureObj() { textTextureObj_.reset(); }
  void releaseBackgroundTextureObj() { backgroundTextureObj_.reset(); }
  // Drops every texture the slide holds (a clip slide's picture too). With
  // a context of the share group current they are deleted; without one
  // their names are left to the share group.
  virtual void releaseAllTextures();

  // ---- Pictures for textures (SlideItemPicture.cpp; built by SlidePicture) ----------
  // (Re)build textureObj (photo, caption, theme filter and decoration),
  // textTextureObj (the text picture; only released when none is named) and
  // backgroundTextureObj (the blurred background) through the renderer's
  // texture maker, on a thread with a GL context of the share group current.
  // True when a picture was loaded; a missing picture leaves a texture of
  // size 0 (or none without a texture maker).
  bool loadTextureobj();
  bool loadStringTextureObj();
  bool loadBackgroundTextureObj();
  // The photo over black with the caption drawn in (outlined while the
  // project is in caption-editing mode); null when the picture is missing.
  QImage slideImageAfterTextInfo() const;

  // ---- Files --------------------------------------------------------------------
  // Turns the picture, thumbnail and background files a quarter turn
  // clockwise, writing JPEG (factor 0.9) over each. All three turn or none
  // does: false (with *error) and every file as it was when any of them is
  // missing (a slide still being imported), unreadable, larger than the
  // picture readers read (refused before anything reads it) or cannot be
  // written. The files are decoded where pictures are decoded, never read
  // into this process. The first argument is not read.
  bool rotateSlideItem(int unused = 0, QString* error = nullptr);
  // The picture through the colour controls, with "Saturation" (1 keeps),
  // "Brightness" (0 keeps) and "Contrast" (1 keeps) of `adjustment`; missing
  // entries keep their neutral value. Null when the picture cannot be read.
  QImage adjustColor(const QVariantMap& adjustment) const;
  // `picture` through the same colour controls (any thread).
  static QImage colorAdjusted(const QImage& picture, const QVariantMap& adjustment);
  // The same adjustment written as JPEG (factor 0.9) over the picture, the
  // thumbnail and the background files, all three or none, as a turn is.
  // Reads only the slide's file names: a copy of the slide made on the main
  // thread may do it on another thread. False (with *error) when nothing
  // was written.
  bool ApplyAdjustColor(const QVariantMap& adjustment, QString* error = nullptr);

  // ---- Clip and movie slides -------------------------------------------------------
  // Movie length in whole seconds; sets width() and height() to the picture
  // size as shown (exchanged for quarter-turned movies). 0 without a video
  // stream.
  float getMovieDuration(const QString& path);
  // Sets the durations of a slide that plays a clip of `clipSeconds`
  // (exact): whole seconds of it, with the last fSecTransitionDuration()
  // seconds under the transition when the clip is longer than that, else all
  // of it as photo time and no transition. A clip shorter than one second
  // keeps its exact length, so it never becomes a slide of 0 seconds; a clip
  // of no length gets one frame.
  void setDurationsFromClipLength(double clipSeconds);
  // Gives a slide whose durations came from its clip a new transition of
  // `seconds`: the photo part makes room for it, so the slide still lasts
  // the clip's length, as the next opening of the clip would set it. (Setting
  // the transition alone would lengthen the slide until then.)
  void setClipTransitionDuration(float seconds);

 private:
  // `name` in the slide's folder; called with mutex_ held.
  QString joinWithContents(const QString& name) const;
  // The same with `contents` in place of the open project's folder.
  QString joinWithContents(const QString& name, const QString& contents) const;

  mutable std::mutex mutex_;  // guards the QString and QVariantMap fields
  QString fileName_;
  QString backgroudImageFileName_;
  QString textImageFileName_;
  QString thumbFileName_;
  QString strPhotoDescription_;
  QVariantMap transitionInfo_;
  QVariantMap subtitleFontInfo_;
  QVariantMap textInfo_;
  QString strSoundFileName_;
  QString strOriginalFileName_;
  std::optional<QString> contentsPath_;  // set on a copyInFolder() copy only

  QPointF panStartPoint_;
  QPointF panEndPoint_;
  double zoomStart_ = 1.0;
  double zoomEnd_ = 1.0;
  double rx_ = 0, ry_ = 0, rz_ = 0;
  double rotateXStart_ = 0, rotateXEnd_ = 0;
  double rotateYStart_ = 0, rotateYEnd_ = 0;
  double rotateZStart_ = 0, rotateZEnd_ = 0;
  qint32 nSlideEffect_ = 0;
  bool bPanZoomCustomized_ = false;
  bool bSelectedState_ = false;
  bool bCustomDurationFlag_ = false;
  float fSecPhotoDuration_ = 4.0f;
  float fSecTransitionDuration_ = 2.0f;
  qint32 itemType_ = kItemTypePhoto;
  qint32 width_ = 0;
  qint32 height_ = 0;
  float fSecStartTimePosition_ = 0.0f;
  QRectF timelineRect_;
  QRectF rectPhotoDuration_;
  QRectF rectTransitionDuration_;
  QRectF rectThumbnailIcon_;
  QRectF rectTransitionIcon_;

  std::shared_ptr<TextureObject> textureObj_;
  std::shared_ptr<TextureObject> textTextureObj_;
  std::shared_ptr<TextureObject> backgroundTextureObj_;
};

using SlideItemPtr = std::shared_ptr<SlideItem>;

}  // namespace tessaly
