#pragma once
// The last step of the DVD road: the authored DVD-Video folder is burned to
// the disc in the drive the burn set-up chose, as one data track whose image
// DVDImageCreatorObject makes while the burn reads it. A set-up that chose a
// disc image file takes the same road to a "stdio:" pseudo-drive: the track
// goes into a part file beside the chosen one, which replaces it only when
// the track is complete, so a failed or cancelled image leaves no file and
// an older file as it was.
//
// BurnDisc() (main thread) returns at once: a thread of its own learns the
// image size (mkisofs reads the whole folder) and then burns. With a main
// window it shows a window-modal progress dialog from the start (Cancel
// stops the size query or the burn) and tells the result in a message box
// (for an image, with the offer to show it in its folder); the finished
// handler runs on the main thread in every case, before the message.

#include "encode/ExportThreads.h"
#include "platform/burn/Burner.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QProgressDialog;

namespace tessaly {

class DVDImageCreatorObject;

class MyBurnObject : public std::enable_shared_from_this<MyBurnObject> {
 public:
  MyBurnObject();
  ~MyBurnObject();

  void setBurnObject(const BurnSetup& setup) { burnObject_ = setup; }
  BurnSetup burnObject() const { return burnObject_; }
  void setStrInputDVDFolder(const QString& folder) { strInputDVDFolder_ = folder; }
  QString strInputDVDFolder() const { return strInputDVDFolder_; }
  void setStrDVDLabel(const QString& label) { strDVDLabel_ = label; }
  QString strDVDLabel() const { return strDVDLabel_; }
  void setMainBurnWindow(QWidget* window) { mainBurnWindow_ = window; }
  // (ok, message): message is empty after a cancel.
  void setFinishedHandler(std::function<void(bool, const QString&)> handler) { finished_ = std::move(handler); }

  // Starts the burn (main thread). False (after the finished handler and
  // the message) when there is no burner; a folder that makes no image
  // ends later through the finished handler, with mkisofs's message.
  bool BurnDisc();
  // Stops a running burn (any thread).
  void cancel();
  // Set while the burn runs.
  bool burning() const { return burning_.load(); }
  // True while a disc in a drive is being written: stopping now leaves the
  // disc unusable (a disc image, or a burn still learning its size, stops
  // safely). Any thread.
  bool writingDisc() const { return burning_.load() && writingDisc_.load(); }
  // The burn's thread, counted until it has let go of this object: waits up
  // to `timeout` for its end (true when it has ended), or runs `observer`
  // once it has (at once when none runs). Any thread.
  bool waitUntilThreadsEnd(std::chrono::milliseconds timeout) { return threads_.waitUntilEnded(timeout); }
  void notifyWhenThreadsEnd(std::function<void()> observer) { threads_.notifyWhenEnded(std::move(observer)); }
  // Whether BurnDisc() has ended (finished handler run), and how.
  bool ended() const { return ended_; }
  bool succeeded() const { return succeeded_; }
  // Why it failed (main thread, once ended); empty after a success or a cancel.
  QString failure() const { return failure_; }
  // Tests only: runs on the burn's thread after the image's track is
  // written and before it replaces the chosen file.
  void setBeforeImageReplacedForTesting(std::function<void()> hook) { beforeImageReplaced_ = std::move(hook); }
  // Tests only: runs on a burn's thread as it starts writing a disc in a
  // drive (not an image), with writingDisc() true meanwhile. Set it while
  // no burn runs.
  static void setWritingObserverForTesting(std::function<void()> observer);
  // The burn's fraction done, 0..1.
  double progress() const { return progress_.load(); }

 private:
  void finish(bool ok, const QString& message);
  void tellResult(bool ok, const QString& message);

  BurnSetup burnObject_;
  QString strInputDVDFolder_;
  QString strDVDLabel_;
  QPointer<QWidget> mainBurnWindow_;
  std::function<void(bool, const QString&)> finished_;
  std::shared_ptr<DVDImageCreatorObject> creator_;
  QPointer<QProgressDialog> progressDialog_;
  std::atomic<bool> burning_{false};
  std::atomic<bool> writingDisc_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<double> progress_{0.0};
  std::function<void()> beforeImageReplaced_;
  bool ended_ = false;
  bool succeeded_ = false;
  QString failure_;
  // The last step of a disc's road: the heap freed by the road (its menu
  // pictures, streams and blocks) goes back to the system as it ends.
  ExportThreads threads_{ExportThreads::FreedHeap::Returned};
};

}  // namespace tessaly
