#pragma once
// A keyring of a test's own in the private gnome-keyring the tests run: made
// with a password of its own (so no prompt comes up), holding one item, then
// locked, as a person's keyring is after a screen lock. It is unlocked with
// that password and deleted as it goes. Made through gnome-keyring's own
// interface: with another Secret Service, ok() is false and the test skips.

#include "platform/secret/SecretStore.h"

#include <QString>

namespace tessaly::test {

class LockedKeyring {
 public:
  LockedKeyring(const QString& schema, const SecretStore::Attributes& attributes, const QString& secret);
  ~LockedKeyring();
  LockedKeyring(const LockedKeyring&) = delete;
  LockedKeyring& operator=(const LockedKeyring&) = delete;

  bool ok() const { return error_.isEmpty(); }
  QString error() const { return error_; }
  // Unlocks it with its password (no prompt); false when that failed.
  bool unlock();

 private:
  QString collection_;  // its D-Bus object path
  QString session_;     // a plain session to hand its password in
  QString error_;
};

}  // namespace tessaly::test
