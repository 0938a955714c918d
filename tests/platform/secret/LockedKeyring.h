#pragma once
// A keyring of a test's own in the private gnome-keyring the tests run: made
// with a password of its own (so no prompt comes up), holding one item, then
// locked, as a person's keyring is after a screen lock. It is unlocked with
// that password and deleted as it goes. Made through gnome-keyring's own
// interface: with another Secret Service, ok() is false and the test skips.
// Every call to the service is plain D-Bus with a bound and never follows a
// prompt: a service that does not answer in time, or asks for a prompt,
// fails the running test, saying what was asked, and ok() is false.

#include "platform/secret/SecretStore.h"

#include <QString>

typedef struct _GDBusConnection GDBusConnection;

namespace tessaly::test {

// The idle bound of a test's wait for the keychain queue to answer: a few
// Secret Service calls, each ending within its own bound
// (SecretStore::callTimeout()), with room to spare, and well inside a test
// program's own time limit, so a wait on a keyring that does not answer
// fails with its message before the program is ended for its time.
inline constexpr int kKeychainAnswerMs = 60000;

class LockedKeyring {
 public:
  // How its item shows while the keyring is locked.
  enum class Form {
    // As written: searchable by its attributes.
    Fresh,
    // Read back from its file by gnome-keyring while locked (as at the
    // daemon's start, or when it sees the file changed): it then shows each
    // attribute's value hashed (MD5, hex) under "gkr:compat:hashed:" + its
    // name, the schema's name too, and a generic "xdg:schema". Needs the
    // daemon's folder in TESSALY_TEST_KEYRINGS (scripts/with-keyring).
    ReadBackFromFile,
  };
  LockedKeyring(const QString& schema, const SecretStore::Attributes& attributes, const QString& secret,
                Form form = Form::Fresh);
  ~LockedKeyring();
  LockedKeyring(const LockedKeyring&) = delete;
  LockedKeyring& operator=(const LockedKeyring&) = delete;

  bool ok() const { return error_.isEmpty(); }
  QString error() const { return error_; }
  // Unlocks it with its password (no prompt); false when that failed.
  bool unlock();

 private:
  void deleteKeyring();
  // Has the daemon read the locked keyring back from its file.
  void readBack(const QByteArray& item);

  GDBusConnection* connection_;
  QString collection_;  // its D-Bus object path
  QString session_;     // a plain session to hand its password in
  QString error_;
};

}  // namespace tessaly::test
