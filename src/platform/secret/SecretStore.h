#pragma once
// Secrets (passwords, sign-in tokens) kept by the desktop's Secret Service
// (gnome-keyring, KWallet) through libsecret; never written to a plain file.
// An item belongs to a schema (a reverse-domain name) and is found by its
// attributes (plain strings, not secret).
//
// Calls talk to the service over D-Bus and wait for it: use them off the
// main thread. Every call ends within callTimeout(): one the service has not
// answered by then is cancelled and fails, saying the keyring did not
// answer, so a silent service holds neither its caller nor the next call.
// No call unlocks anything, so none waits on a password prompt: a locked
// keyring's item reads as "nothing" to lookup(), is found by contains(), and
// is not removed by remove(), which says so; store() into a locked default
// keyring fails, saying so. Without a Secret Service every call fails with
// an error and nothing is saved anywhere else.

#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tessaly {

class SecretStore {
 public:
  using Attributes = QMap<QString, QString>;

  // The bound of one call, from its start to its answer.
  static constexpr std::chrono::milliseconds kDefaultCallTimeout{5000};

  // Saves secret in the default keyring, replacing an item of the same
  // schema and attributes. False, with *error, when that keyring is locked
  // or missing (it is neither unlocked nor made here) or the service could
  // not be asked.
  static bool store(const QString& schema, const Attributes& attributes, const QString& label, const QString& secret,
                    QString* error = nullptr);
  // The secret of an unlocked item with these attributes, if any. Nothing,
  // with *error set, when the service could not be asked or the item's
  // secret could not be read; nothing without an error when there is no
  // such item or it is locked.
  static std::optional<QString> lookup(const QString& schema, const Attributes& attributes, QString* error = nullptr);
  // Whether an item with these attributes is kept, locked or not (no secret
  // is read). Nothing, with *error set, when the service could not be asked.
  static std::optional<bool> contains(const QString& schema, const Attributes& attributes, QString* error = nullptr);
  // Deletes every item with these attributes; true also when there was none.
  // False, with *error set, when the service could not be asked or an item
  // stays because its keyring is locked (the unlocked ones are deleted).
  static bool remove(const QString& schema, const Attributes& attributes, QString* error = nullptr);

  // The bound every call starts with (kDefaultCallTimeout unless set).
  static std::chrono::milliseconds callTimeout();
  static void setCallTimeout(std::chrono::milliseconds timeout);
  // For the quit: cancels the calls under way, and every call made until
  // resumeCalls() fails at once without asking the service.
  static void cancelCalls();
  static void resumeCalls();

  // Process-wide: every call's attributes get one more, "tessaly-scope"
  // naming `scope`, so the items this process keeps and finds are its own
  // and no other process's (test programs running at once share one
  // service). Empty, the default, leaves the attributes as given. Set it
  // while no call runs.
  static void setItemScopeForTesting(const QString& scope);
  // The attributes the calls use for `attributes`: with the scope's, when
  // one is set (for a test that makes an item without this class).
  static Attributes scopedAttributes(const Attributes& attributes);

  // Runs `observer` at the start of every call, on the calling thread (tests
  // check that no call comes from the main thread). Set it while no call runs.
  static void setCallObserverForTesting(std::function<void()> observer);
};

}  // namespace tessaly
