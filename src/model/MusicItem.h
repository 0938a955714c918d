#pragma once
// One song or sound of a project: a background song, an audio-layer item or
// a DVD-menu song. Its state is a dictionary of file and tag information
// ("filePath", "pureFileName", "titleFromFileName", "strTitle",
// "numberDuration", "strAlbum", "strAudioSampleRate", "strGenre",
// "arrayAuthors", "strComposer", "musicSource"), stored under
// "fileMediaItem"; start position, selection and timeline rectangle live in
// memory only.
//
// Threads: edited on the main thread; the mixer reads path and duration on
// its own thread. The dictionary is guarded.

#include "platform/archive/Coding.h"

#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessaly {

class MusicItem : public Coding {
 public:
  MusicItem() = default;

  QString archiveClassName() const override;
  void encodeWithCoder(KeyedArchiver& coder) const override;
  bool initWithCoder(KeyedUnarchiver& coder) override;

  QVariantMap dictFileMediaItem() const;
  void setDictFileMediaItem(const QVariantMap& dict);
  // Merges the entries into the dictionary; always true.
  bool addEntriesFromDictionary(const QVariantMap& entries);

  // The song's file. The default song the application carries
  // ("musicSource" "bundleDefaultMusic") is always our own default-song
  // resource, whatever machine's path the dictionary holds; every other song
  // is its copy "pureFileName" in the open project's "Contents" folder
  // (only the name's last component is used). "" when there is none.
  QString strFilePath() const;
  // The same for a song of the project whose "Contents" folder is `contents`.
  QString filePathIn(const QString& contents) const;
  bool isBundleDefaultMusic() const;

  // Length in seconds: the cached "numberDuration", else measured from the
  // copy in "Contents" and cached (even 0.0 for a missing file).
  double duration() const;
  // duration() as "mm:ss" (or "h:mm:ss" from an hour).
  QString durationStr() const;
  // "strTitle" when it is a non-empty text, else "titleFromFileName".
  QString strTitle() const;
  QString titleFromFileName() const;

  bool bSelectedState() const { return bSelectedState_; }
  void setBSelectedState(bool v) { bSelectedState_ = v; }
  // Start in seconds of an audio-layer item; 0 for background songs.
  float fStartPosition() const { return fStartPosition_; }
  void setFStartPosition(float s) { fStartPosition_ = s; }
  QRectF timelineRect() const { return timelineRect_; }
  void setTimelineRect(const QRectF& r) { timelineRect_ = r; }

  // ---- Class operations ------------------------------------------------------
  // s = seconds truncated; trimmed and within an hour either way: "%02i:%02i"
  // of minutes and seconds; else "%i:%02i:%02i". Wide puts " : " between.
  static QString timeToString(double seconds, bool wide, bool trim);
  // Seconds of an audio file; 0.0 for an empty path, a missing file or one
  // that cannot be read.
  static double songDuration(const QString& path);
  // 0.0 for a null item; measured (once, then kept) in the open project.
  static double musicItemDuration(const MusicItem* item);
  // The stored length, else the length of its copy in `contents` (the
  // project's Contents folder), measured once and kept. Any thread: the open
  // of a project measures its songs on its worker, so the window's thread
  // never probes them.
  double measureDurationIn(const QString& contents) const;
  // Called by the project loader with the bundle and its "Contents" folder:
  // a copy there that is a link leading out of the bundle is forgotten, so
  // the song counts as missing (and is dropped when the project opens).
  // Looks at the disk.
  void forgetCopyLeadingOutOf(const QString& bundle, const QString& contents);
  // The item's "titleFromFileName"; "" for a null item.
  static QString musicItemTitleFromItemFileName(const MusicItem* item);
  // The last path component with every ".<extension>" removed, ignoring
  // case: "a.mp3.b.MP3" gives "a.b".
  static QString musicItemTitleFromFileName(const QString& path);
  // Full path of the application's default song resource ("" when missing).
  static QString defaultSongResourcePath();
  // The default song's length, measured once per process on a pool thread
  // (a decode helper reads it), so a new project's song has its length
  // without the window's thread asking a helper. Empty until measured.
  // Any thread.
  static std::optional<double> defaultSongDuration();
  // Starts the measurement unless it has started.
  static void measureDefaultSongDuration();
  // Runs `then` on the main thread once the length has been measured (or
  // found unmeasurable); at once when it has.
  static void whenDefaultSongMeasured(std::function<void()> then);

 private:
  mutable std::mutex mutex_;
  mutable QVariantMap dict_;
  bool bSelectedState_ = false;
  float fStartPosition_ = 0.0f;
  QRectF timelineRect_;
};

using MusicItemPtr = std::shared_ptr<MusicItem>;

}  // namespace tessaly
