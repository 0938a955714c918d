#pragma once
// Makes the Adjust Color panel's samples off the GUI thread: the selected
// slide's picture through the panel's colour controls, fitted into the
// preview frame.
//
// One thread, owned and joined by the destructor. A drag coalesces: while
// one sample is being made only the newest request waits, and a newer
// request replaces it. The slide's picture is decoded once, at the
// preview's size, and kept while requests name the same file unchanged (its
// size and time of change), so a drag recolours without decoding again.
//
// ask(), dropWaiting(), release() and the destructor: main thread. The
// `made` function runs on the worker thread.

#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace tessaly {

class ColorSampleWorker {
 public:
  struct Request {
    quint64 generation = 0;  // grows with every request; the sample carries it
    QString path;            // the slide's picture file
    QSize view;              // the preview's pixel size
    QVariantMap adjustment;  // "Saturation", "Brightness", "Contrast"
  };
  struct Sample {
    quint64 generation = 0;
    QImage picture;  // the recoloured picture at the preview's size; null when unreadable
    QImage frame;    // that picture composed into the preview frame
  };

  explicit ColorSampleWorker(std::function<void(Sample)> made);
  // The waiting request is dropped; the one being made ends first, its
  // decode ended rather than waited for.
  ~ColorSampleWorker();
  ColorSampleWorker(const ColorSampleWorker&) = delete;
  ColorSampleWorker& operator=(const ColorSampleWorker&) = delete;

  // Replaces the waiting request, if any.
  void ask(Request request);
  // Drops the waiting request (a sample being made is still reported).
  void dropWaiting();
  // Drops the waiting request and the decoded picture kept (the panel closed).
  void release();
  // Ends the decode under way and every later one at once (their samples
  // unreadable), for the quit: no sample is wanted any more.
  void endDecodes();
  // The quit: drops the waiting request, ends the decode under way and
  // waits until `deadline` for the worker to end. True once it has (the
  // destructor then joins at once). False when it is still in a call that
  // ending its helper does not end (a disk the system holds): the worker
  // must then be left as it is, never destroyed, to the program's end.
  bool endUntil(std::chrono::steady_clock::time_point deadline);
  // Pictures decoded so far (each a file read in full).
  int decodes() const;

 private:
  struct Source {
    QString path;
    qint64 fileSize = -1;
    qint64 changedMs = 0;
    QSize view;
    QImage fitted;
  };
  void run();
  // The request's picture fitted to its view: the kept one when it is of the
  // same file, unchanged, for the same view; else decoded now.
  const QImage& source(const Request& request);

  std::function<void(Sample)> made_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> waiting_;
  bool release_ = false;
  bool stopping_ = false;
  bool ended_ = false;  // run() has returned
  std::condition_variable endedChanged_;
  int decodes_ = 0;
  Source source_;  // the worker's own
  std::stop_source decodesEnd_;
  std::thread thread_;
};

}  // namespace tessaly
