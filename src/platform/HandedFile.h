#pragma once
// A person's file handed to this process as an open descriptor instead of a
// name. The decode helper may open no file of the person's by name: the
// application opens the file a request is about, checks the opened file and
// hands the descriptor over with the request. While a Scope lives, every
// reader that would open `path` (the picture readers, the sound header
// check, libavformat's input) reads through that descriptor instead. Where
// nothing was handed (the application, tests decoding in process) they open
// the file by its name as before.

#include <QString>

class QFile;

namespace tessaly::handed_file {

// Hands `fd` (which stays the caller's, open for the Scope's life) to the
// readers for `path`, until the Scope goes. Thread-safe.
class Scope {
 public:
  Scope(const QString& path, int fd);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  QString path_;
  int previous_;
};

// The descriptor handed for `path`; -1 when none.
int descriptorFor(const QString& path);

// Opens `file` (named by its file name) for reading: on the descriptor
// handed for that name, from its start, when there is one, else by the
// name. False as QFile::open is, with file->errorString() saying why.
bool openForReading(QFile* file);

}  // namespace tessaly::handed_file
