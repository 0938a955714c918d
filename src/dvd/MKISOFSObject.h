#pragma once
// mkisofs over an authored DVD-Video folder: the size of the folder's disc
// image, the image written to standard output (pointed at a pipe or a file
// by the caller), or the image written to a file of its own (BuildISO).
// Every run gets the process environment with LC_ALL=en_US.UTF-8; the
// folder goes absolute, so no name reads as an option. A missing or failing
// tool is a failure with a message naming it.
//
// No GUI: every run blocks until the tool has ended, so it belongs on a
// worker thread. cancel() may come from any thread; it stops the running
// tool and every later run until clearCancel().

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

namespace tessaly {

class Task;

class MKISOFSObject {
 public:
  MKISOFSObject() = default;
  MKISOFSObject(const QString& folder, const QString& label) : folder_(folder), label_(label) {}
  MKISOFSObject(const MKISOFSObject&) = delete;
  MKISOFSObject& operator=(const MKISOFSObject&) = delete;

  void setStrInputDVDFolder(const QString& folder) { folder_ = folder; }
  QString strInputDVDFolder() const { return folder_; }
  void setStrDVDLabel(const QString& label) { label_ = label; }
  QString strDVDLabel() const { return label_; }
  // Where BuildISO() writes the image.
  void setStrOutputISOPath(const QString& path) { output_ = path; }
  QString strOutputISOPath() const { return output_; }

  // The arguments of the size query, and of the image run (to standard
  // output, or with "-o" into `output` when given).
  static QStringList sizeQueryArguments(const QString& label, const QString& folder);
  static QStringList imageArguments(const QString& label, const QString& folder, const QString& output = {});
  // The blocks a size query printed (mkisofsImageBlocks, DiscToolOutput.h); -1 when none.
  static qint64 parseImageSize(const QByteArray& output);

  // The image size in 2048-byte blocks; -1 (with *error) when the tool is
  // missing or fails, or the folder is no DVD-Video folder.
  qint64 imageSize(QString* error = nullptr);
  // Writes the image to standard output, which goes into `file` (a named
  // pipe whose reader is open, or a plain file). True when the tool ended
  // well; false (with *error, empty after a cancel) otherwise.
  bool writeImage(const QString& file, QString* error = nullptr);
  // Writes the image into strOutputISOPath(): into a new file beside it,
  // which replaces the path only when complete. A failed or cancelled run
  // leaves the path as it was and no part file.
  bool BuildISO(QString* error = nullptr);

  void cancel();
  void clearCancel() { cancelled_ = false; }
  bool isCancelled() const { return cancelled_.load(); }

 private:
  // Runs mkisofs with `args` until it ends (or timeoutMs passes, when it is
  // killed), standard output into `stdoutFile` or, when that is empty,
  // collected into *out.
  bool runScript(const QStringList& args, const QString& stdoutFile, int timeoutMs, QByteArray* out, QString* error);

  QString folder_;
  QString label_;
  QString output_;
  std::atomic<bool> cancelled_{false};
  std::mutex taskMutex_;
  Task* task_ = nullptr;
};

}  // namespace tessaly
