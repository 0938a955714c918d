#pragma once
// The song information every song import uses (background songs,
// audio-layer items, the DVD menu's song): the song is copied into the open
// project's "Contents" folder and its tags are read.
//
// Any thread (the copy is file work; nothing here touches the project's
// lists).

#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace tessaly {

// Why importSong refused a file with nothing to play.
inline constexpr char kSongHoldsNoSound[] = "The file holds no sound this program can play.";

// The stop a song import's owner shares with its worker. stop() gives up
// the copy under way at once, whatever its read waits for (a file on a
// stalled disk): the worker returns without waiting on the read, and the
// copy's thread, let go, ends by itself when its read returns.
// Any thread.
class SongImportStop {
 public:
  void stop();
  bool stopped() const;

 private:
  friend QVariantMap importSong(const QString& path, const QString& contents, SongImportStop& stop, QString* error,
                                const std::function<void(const QString& copy)>& copying);
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // stopped, or a copy under way ended
  bool stopped_ = false;             // under `mutex_`
};

// The information dictionary of a song file ("filePath", "pureFileName",
// "titleFromFileName", "strTitle", "numberDuration", and "strAlbum",
// "strAudioSampleRate", "strGenre", "arrayAuthors", "strComposer" when the
// file has them), with the song copied into `contents` (the open project's
// "Contents" folder, handed over by the caller) under
// "<name>-<seconds>.<ext>". A song already in `contents` is the project's
// own and is not copied again.
//
// The copy is made on a thread of its own (AbandonableFileCopy): the
// person's file is read there alone (opened, looked at, copied), and the
// tags and the length are read from the whole copy. A `stop` given gives
// the copy up at once: nothing of it stays in `contents`, and the worker
// that called this returns without waiting on the read.
//
// An empty map, with *error (a sentence saying why, for the person), when
// the file is missing, is not a regular file, has nothing to play, the copy
// could not be made or the import was stopped (then *error is left empty):
// a song whose copy is missing would play as silence and be dropped the
// next time the project opens; nothing of a copy made for it stays then.
//
// `copying`, when given, is told the copy's path before the copy begins, so
// its owner can remove it should this call never return (a disk that stops
// answering); a song already in `contents` makes no copy and is not told.
QVariantMap importSong(const QString& path, const QString& contents, SongImportStop& stop, QString* error = nullptr,
                       const std::function<void(const QString& copy)>& copying = {});

// importSong into the open project's "Contents", with no stop.
QVariantMap getMusicInfoDict(const QString& path, QString* error = nullptr);

}  // namespace tessaly
