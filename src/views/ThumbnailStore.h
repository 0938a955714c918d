#pragma once
// Small pictures of files, decoded off the window's thread and kept in memory
// for drawing. A view asks for a file's picture as it draws; the store answers
// at once with what it holds and, when the file is new to it or has changed
// on disk since (its change stamp: device, inode, size, modification and
// status-change times), asks the decode route for it on a worker thread of
// its own. In the application that route decodes in a bounded helper process,
// so nothing of the file is decoded in the application, and a file that
// costs too much or is refused costs the view only its picture. When an
// answer comes `answered` is emitted on the store's thread and the view draws
// again.
//
// What it holds is bounded: each picture fits `maxSide`, and pictures not
// asked for lately are let go once together they pass `byteBound`.
//
// Threads: every public member on the thread the store lives on (the window's
// thread). The worker decodes one file at a time from the path and stamp it
// was handed; it is owned by the store and joined as the store goes (a decode
// in progress is waited for: it ends within the decode route's own bounds).

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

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

  // The picture of the file at `path` for drawing now: its current content's
  // once answered; until then the picture of its earlier content where one is
  // kept (a turned slide shows its old picture until the new one comes), else
  // a null image (the caller draws without one). A file that is missing, or
  // whose reading was refused, has a null picture until it changes.
  QImage picture(const QString& path);

  // Files asked for whose answer has not come yet.
  int pending() const;
  // Bytes of the pictures held.
  qint64 heldBytes() const { return heldBytes_; }

 signals:
  // The answer for `path` came (a picture or a refusal).
  void answered(const QString& path);

 private:
  struct Entry {
    Stamp stamp;       // the content `image` is of
    QImage image;      // null: refused, or not answered yet
    Stamp asked;       // the content asked for and not yet answered
    bool waiting = false;
    quint64 lastUse = 0;
  };
  struct Worker;

  void ask(const QString& path, const Stamp& stamp);
  void take(const QString& path, const Stamp& stamp, const QImage& image, const QString& error);
  void keepWithinBound(const QString& keep);

  const int maxSide_;
  const qint64 byteBound_;
  QHash<QString, Entry> entries_;
  qint64 heldBytes_ = 0;
  quint64 useClock_ = 0;
  std::unique_ptr<Worker> worker_;  // started on the first ask
};

}  // namespace tessaly
