// The keyed unarchiver over the classes of the project's own documents:
// the archive's layout (top keys, "$objects", UIDs, class descriptions), the
// value classes (strings, numbers, data, dates, arrays, dictionaries,
// colours) and each stored class's initWithCoder.
//
// What was read must also survive a save: it is archived again and read
// back. A project that opens but cannot be saved, or is saved into an
// archive that does not open, loses the person's work, so either aborts.

#include "ArchiveFuzzClasses.h"
#include "FuzzSupport.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tessaly::fuzz::ensureApplication();
  tessaly::fuzz::linkArchiveClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tessaly;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  QString error;
  const QVariant root = KeyedUnarchiver::unarchiveData(bytes, &error);
  // An archive whose root is nil reads as an invalid value without an error.
  if (!error.isEmpty()) return 0;
  const QByteArray again = KeyedArchiver::archivedData(root, &error);
  if (again.isEmpty()) {
    std::fprintf(stderr, "what was read cannot be written again: %s\n", qPrintable(error));
    std::abort();
  }
  KeyedUnarchiver::unarchiveData(again, &error);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "an archive written from a read one does not read back: %s\n", qPrintable(error));
    std::abort();
  }
  return 0;
}
