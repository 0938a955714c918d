#pragma once
// Small pictures of files, decoded off the window's thread and kept in memory
// for drawing. A view asks for a file's picture as it draws; the store
// answers at once with what it holds and, for a file new to it, asks its
// PictureAsks queue for it (PictureDecodeRoute on the queue's worker: in the
// application a bounded helper process, so nothing of the file is decoded in
// the application, and a file that costs too much or is refused costs the
// view only its picture). When an answer comes `changed` is emitted and the
// view draws again.
//
// Drawing reads no file. A file is looked at once, as it is first asked for
// (its change stamp: device, inode, size, modification and status-change
// times; a missing file is not asked for). After that the store learns of
// new content only from the notice that slides' picture files changed
// (model::kNotifySlidePicturesChanged), posted where they are written: a turn
// or a colour change, an import's thumbnail. Each file named is looked at
// again and, when its stamp differs from the one held or asked for, asked
// again; its old picture stays until the new one comes. A notice naming no
// file (another project opened) lets every picture go and drops the answers
// on their way. A file written under a name new to the store needs no
// notice: the slides' picture names are never reused within a run.
//
// Each ask is a batch of its own: a newer ask of the same file drops the
// older one (skipped when not decoded yet, its answer dropped when not
// delivered), so quick turns cost one decode of the last content.
//
// What it holds is bounded: each picture fits `maxSide`, and pictures not
// asked for lately are let go once together they pass `byteBound`.
//
// Threads: every public member on the thread the store lives on (the window's
// thread). The store owns its queue (its worker named "timeline cells"), so
// it lives as long as the main window: as it goes, the asks queued are
// skipped and its worker is joined (a decode in progress ends within the
// decode route's own bounds; at the quit, AskQueue::endAllUntil has ended
// it or left it first).

#include "platform/NotificationCenter.h"
#include "platform/image/PictureAsks.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly {

class ThumbnailStore : public QObject {
  Q_OBJECT
 public:
  // What identifies one content of a file on disk. A file rewritten in place
  // or replaced by a rename changes at least one of these.
  struct Stamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const QString& path);

  explicit ThumbnailStore(int maxSide, qint64 byteBound = 16 * 1024 * 1024, QObject* parent = nullptr);
  ~ThumbnailStore() override;
  ThumbnailStore(const ThumbnailStore&) = delete;
  ThumbnailStore& operator=(const ThumbnailStore&) = delete;

  // The picture of the file at `path` for drawing now: the latest answered;
  // until the first answer, a null image (the caller draws without one). A
  // file that was missing when first asked for, or whose reading was
  // refused, has a null picture until a notice names it.
  QImage picture(const QString& path);

  // The files at `paths` may hold new content: each one held is looked at
  // and asked again when it changed. Empty: every file may have (another
  // project is open); everything held is let go. The notice calls this.
  void filesChanged(const QStringList& paths);

  // Files asked for whose answer has not come yet.
  int pending() const;
  // Asks made since the store began (tests count them).
  quint64 asksMade() const { return asksMade_; }
  // Bytes of the pictures held.
  qint64 heldBytes() const { return heldBytes_; }

 signals:
  // What the store answers for a file changed: an answer came (a picture or
  // a refusal), or a file was let go.
  void changed();

 private:
  struct Entry {
    Stamp stamp;    // the content `image` is of
    QImage image;   // null: refused, missing, or not answered yet
    Stamp asked;    // the content last asked for
    std::shared_ptr<PictureAsks::Batch> waiting;  // the ask on its way, if any
    quint64 lastUse = 0;
  };

  void ask(const QString& path, Entry& entry, const Stamp& stamp);
  void take(const QString& path, const Stamp& stamp, const QImage& image, const QString& error);
  void forget(QHash<QString, Entry>::iterator entry);
  void keepWithinBound(const QString& keep);

  const int maxSide_;
  const qint64 byteBound_;
  QHash<QString, Entry> entries_;
  qint64 heldBytes_ = 0;
  quint64 useClock_ = 0;
  quint64 asksMade_ = 0;
  ObserverGuard notices_;
  PictureAsks asks_;  // last: joined before the entries go
};

}  // namespace tessaly
