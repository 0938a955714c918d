// GLib's headers use "signals" as a name, which Qt defines as a macro. The
// search for item paths (no item loaded) is in libsecret's "unstable" part,
// unchanged since 0.7.
#define SECRET_WITH_UNSTABLE 1
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include "platform/secret/SecretStore.h"

#include <QCryptographicHash>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaly {

namespace {

// libsecret is used from several threads; one call at a time keeps its
// shared service proxy simple to reason about.
std::mutex& serviceLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::function<void()>& callObserver() {
  static std::function<void()> observer;
  return observer;
}

// Set while no call runs (setItemScopeForTesting).
QString& itemScope() {
  static QString scope;
  return scope;
}

void noteCall() {
  if (const auto& observer = callObserver()) observer();
}

// The calls under way (their cancellables), the bound of each, and whether
// calls are cancelled (cancelCalls() until resumeCalls()).
struct Calls {
  std::mutex mutex;
  std::vector<GCancellable*> underWay;
  std::chrono::milliseconds timeout = SecretStore::kDefaultCallTimeout;
  bool cancelled = false;
};
Calls& calls() {
  static Calls* c = new Calls;
  return *c;
}

QString noAnswerText(std::chrono::milliseconds timeout) {
  return QStringLiteral("The keyring did not answer within %1 seconds.").arg(QString::number(timeout.count() / 1000.0));
}

// One call's bound: its cancellable, handed to every libsecret call it
// makes, is cancelled when the call has not ended by its deadline, or when
// the calls are cancelled. A cancelled libsecret call returns at once (a
// D-Bus call stops waiting for its answer, a prompt is dismissed), so a
// Secret Service that never answers holds neither this call nor the next.
class BoundedCall {
 public:
  BoundedCall() : cancellable_(g_cancellable_new()) {
    {
      std::lock_guard lock(calls().mutex);
      refused_ = calls().cancelled;
      timeout_ = calls().timeout;
      if (!refused_) calls().underWay.push_back(cancellable_);
    }
    if (refused_) return;
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    watch_ = std::thread([this, deadline] {
      std::unique_lock lock(mutex_);
      if (cv_.wait_until(lock, deadline, [this] { return ended_; })) return;
      timedOut_ = true;
      g_cancellable_cancel(cancellable_);
    });
  }
  ~BoundedCall() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    cv_.notify_all();
    if (watch_.joinable()) watch_.join();
    {
      std::lock_guard lock(calls().mutex);
      auto& underWay = calls().underWay;
      underWay.erase(std::remove(underWay.begin(), underWay.end(), cancellable_), underWay.end());
    }
    g_object_unref(cancellable_);
  }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

  // False, with *error, when calls are cancelled: the service is not asked.
  bool mayStart(QString* error) const {
    if (refused_ && error) *error = QStringLiteral("The keyring was not asked: the application is quitting.");
    return !refused_;
  }

  // Takes gerror (when set) into *error: the bound's words when this call
  // was cut off by it or by cancelCalls(), the service's otherwise. True
  // when there was an error.
  bool takeError(GError* gerror, QString* error) const {
    if (!gerror) return false;
    if (error) *error = words(gerror);
    g_error_free(gerror);
    return true;
  }

 private:
  QString words(const GError* gerror) const {
    const bool cut = g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    bool timedOut = false;
    {
      std::lock_guard lock(mutex_);
      timedOut = timedOut_;
    }
    if (cut && timedOut) return noAnswerText(timeout_);
    if (cut) return QStringLiteral("The keyring did not answer before the application quit.");
    // D-Bus's own limit on one message, under a longer bound: the same fault.
    if (g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      return QStringLiteral("The keyring did not answer in time.");
    return QString::fromUtf8(gerror->message);
  }

  GCancellable* cancellable_;
  std::chrono::milliseconds timeout_{};
  bool refused_ = false;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
  bool timedOut_ = false;
  std::thread watch_;
};

struct SchemaDeleter {
  void operator()(SecretSchema* s) const { secret_schema_unref(s); }
};
struct TableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

// A schema naming exactly the attributes given, all strings.
std::unique_ptr<SecretSchema, SchemaDeleter> makeSchema(const QString& name,
                                                        const SecretStore::Attributes& attributes) {
  std::unique_ptr<GHashTable, TableDeleter> types(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr));
  for (auto it = attributes.begin(); it != attributes.end(); ++it)
    g_hash_table_insert(types.get(), g_strdup(it.key().toUtf8().constData()),
                        GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
  return std::unique_ptr<SecretSchema, SchemaDeleter>(
      secret_schema_newv(name.toUtf8().constData(), SECRET_SCHEMA_NONE, types.get()));
}

std::unique_ptr<GHashTable, TableDeleter> makeAttributes(const SecretStore::Attributes& attributes) {
  std::unique_ptr<GHashTable, TableDeleter> table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  for (auto it = attributes.begin(); it != attributes.end(); ++it)
    g_hash_table_insert(table.get(), g_strdup(it.key().toUtf8().constData()),
                        g_strdup(it.value().toUtf8().constData()));
  return table;
}

// Searches the items with these attributes as `flags` say (which ones, and
// whether their secrets are read) and hands them to `use` (null when there
// are none); false, with *error, when the service could not be asked.
// Under serviceLock().
bool withItems(const BoundedCall& call, const QString& schema, const SecretStore::Attributes& attributes,
               SecretServiceFlags serviceFlags, SecretSearchFlags flags, QString* error,
               const std::function<void(GList* items)>& use) {
  GError* gerror = nullptr;
  SecretService* service = secret_service_get_sync(serviceFlags, call.cancellable(), &gerror);
  if (call.takeError(gerror, error) || !service) return false;
  auto s = makeSchema(schema, attributes);
  auto attrs = makeAttributes(attributes);
  GList* items = secret_service_search_sync(service, s.get(), attrs.get(), flags, call.cancellable(), &gerror);
  const bool searched = !call.takeError(gerror, error);
  if (searched) use(items);
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  return searched;
}

// The value of the D-Bus property `name` of `interface` on the service's
// object `path` (the caller unrefs it); null, with *gerror, when it could
// not be read. A plain call: no proxy object is made for the path.
GVariant* serviceProperty(const BoundedCall& call, SecretService* service, const gchar* path, const char* interface,
                          const char* name, GError** gerror) {
  GDBusProxy* proxy = G_DBUS_PROXY(service);
  GVariant* reply = g_dbus_connection_call_sync(
      g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, call.cancellable(),
      gerror);
  if (!reply) return nullptr;
  GVariant* held = nullptr;
  g_variant_get(reply, "(v)", &held);
  g_variant_unref(reply);
  return held;
}

// gnome-keyring reads a locked keyring back from its file (when it starts,
// or when it sees the file changed) with every attribute's value hashed
// (MD5, hex) under "gkr:compat:hashed:" + its name, the schema's name too
// ("xdg:schema" then says only "org.freedesktop.Secret.Generic"): a search
// by the plain attributes does not find those items. These are the
// attributes such an item carries for `schema` and `attributes`.
SecretStore::Attributes hashedAttributes(const QString& schema, const SecretStore::Attributes& attributes) {
  const QString prefix = QStringLiteral("gkr:compat:hashed:");
  auto hash = [](const QString& value) {
    return QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Md5).toHex());
  };
  SecretStore::Attributes hashed;
  for (auto it = attributes.begin(); it != attributes.end(); ++it) hashed.insert(prefix + it.key(), hash(it.value()));
  hashed.insert(prefix + QStringLiteral("xdg:schema"), hash(schema));
  return hashed;
}

// Whether an item carrying every one of `hashed` (hashedAttributes()) is
// kept; nothing, with *error, when the service could not be asked. The
// service's match of hashed names is loose, so each item it names is
// checked; one gone meanwhile (another program's) is not this one. Only
// the items' paths and attributes are read. Under serviceLock().
std::optional<bool> anyItemReadBack(const BoundedCall& call, const SecretStore::Attributes& hashed, QString* error) {
  GError* gerror = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, call.cancellable(), &gerror);
  if (call.takeError(gerror, error) || !service) return std::nullopt;
  auto attrs = makeAttributes(hashed);
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  bool searched = secret_service_search_for_dbus_paths_sync(service, nullptr, attrs.get(), call.cancellable(),
                                                            &unlocked, &locked, &gerror);
  if (!searched) call.takeError(gerror, error);
  bool found = false;
  for (gchar** paths : {locked, unlocked}) {
    for (gchar** path = paths; searched && !found && path && *path; ++path) {
      GVariant* held = serviceProperty(call, service, *path, "org.freedesktop.Secret.Item", "Attributes", &gerror);
      if (!held) {
        // Gone meanwhile: not this one. Cut off: no answer.
        if (g_cancellable_is_cancelled(call.cancellable())) searched = !call.takeError(gerror, error);
        g_clear_error(&gerror);
        continue;
      }
      found = g_variant_is_of_type(held, G_VARIANT_TYPE("a{ss}"));
      for (auto it = hashed.begin(); found && it != hashed.end(); ++it) {
        const gchar* value = nullptr;
        found = g_variant_lookup(held, it.key().toUtf8().constData(), "&s", &value) &&
                it.value() == QString::fromUtf8(value);
      }
      g_variant_unref(held);
    }
  }
  g_strfreev(unlocked);
  g_strfreev(locked);
  g_object_unref(service);
  if (!searched) return std::nullopt;
  return found;
}

// Whether an item with these attributes is kept, locked or not; nothing,
// with *error, when the service could not be asked. Under serviceLock().
std::optional<bool> anyItem(const BoundedCall& call, const QString& schema, const SecretStore::Attributes& attributes,
                            QString* error) {
  bool found = false;
  // Neither unlocks nor loads: the locked items are answered too.
  if (!withItems(call, schema, attributes, SECRET_SERVICE_NONE, SECRET_SEARCH_ALL, error,
                 [&](GList* items) { found = items != nullptr; }))
    return std::nullopt;
  if (found) return true;
  // A locked keyring read back from its file.
  return anyItemReadBack(call, hashedAttributes(schema, attributes), error);
}

// The object path of the keyring new items go to (the "default" alias),
// when it is there and unlocked; empty, with *error, otherwise. Storing
// into a locked one would have the service ask the person to unlock it, a
// prompt this call would wait on: it is not asked. The alias and the
// keyring's Locked property are read with plain D-Bus calls: a collection
// object would subscribe to the keyring's signals from this worker thread,
// whose main context never runs, and its unsubscription could then never
// free what it holds. Under serviceLock().
QByteArray unlockedDefaultKeyring(const BoundedCall& call, QString* error) {
  GError* gerror = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, call.cancellable(), &gerror);
  if (call.takeError(gerror, error) || !service) return {};
  gchar* aliased = secret_service_read_alias_dbus_path_sync(service, SECRET_COLLECTION_DEFAULT, call.cancellable(),
                                                            &gerror);
  QByteArray path;
  if (call.takeError(gerror, error)) {
    // Not asked; *error says why.
  } else if (!aliased || !g_variant_is_object_path(aliased) || g_str_equal(aliased, "/")) {
    if (error) *error = QStringLiteral("There is no default keyring to keep the item in.");
  } else if (GVariant* held =
                 serviceProperty(call, service, aliased, "org.freedesktop.Secret.Collection", "Locked", &gerror)) {
    const bool known = g_variant_is_of_type(held, G_VARIANT_TYPE_BOOLEAN);
    if (known && !g_variant_get_boolean(held)) {
      path = aliased;
    } else if (error) {
      *error = QStringLiteral("The default keyring is locked, and it is not unlocked here: the item was not saved.");
    }
    g_variant_unref(held);
  } else {
    call.takeError(gerror, error);
  }
  g_free(aliased);
  g_object_unref(service);
  return path;
}

}  // namespace

bool SecretStore::store(const QString& schema, const Attributes& given, const QString& label, const QString& secret,
                        QString* error) {
  noteCall();
  const Attributes attributes = scopedAttributes(given);
  BoundedCall call;
  if (!call.mayStart(error)) return false;
  std::lock_guard lock(serviceLock());
  const QByteArray keyring = unlockedDefaultKeyring(call, error);
  if (keyring.isEmpty()) return false;
  auto s = makeSchema(schema, attributes);
  auto attrs = makeAttributes(attributes);
  GError* gerror = nullptr;
  const gboolean ok = secret_password_storev_sync(s.get(), attrs.get(), keyring.constData(), label.toUtf8().constData(),
                                                  secret.toUtf8().constData(), call.cancellable(), &gerror);
  if (call.takeError(gerror, error)) return false;
  return ok;
}

std::optional<QString> SecretStore::lookup(const QString& schema, const Attributes& given, QString* error) {
  noteCall();
  const Attributes attributes = scopedAttributes(given);
  BoundedCall call;
  if (!call.mayStart(error)) return std::nullopt;
  std::lock_guard lock(serviceLock());
  std::optional<QString> result;
  // The search finds the item; its secret is loaded on its own below. A
  // search told to load secrets drops a load that failed without a word
  // (the service busy, the item changed meanwhile), which would read as
  // "no item" while the item is there.
  withItems(call, schema, attributes, SECRET_SERVICE_OPEN_SESSION, SECRET_SEARCH_NONE, error, [&](GList* items) {
    if (!items) return;
    auto* item = static_cast<SecretItem*>(items->data);
    // A locked item is not unlocked here: no prompt can hold this call up.
    if (secret_item_get_locked(item)) return;
    GError* gerror = nullptr;
    if (!secret_item_load_secret_sync(item, call.cancellable(), &gerror)) {
      call.takeError(gerror, error);
      return;
    }
    if (SecretValue* value = secret_item_get_secret(item)) {
      if (const gchar* text = secret_value_get_text(value)) result = QString::fromUtf8(text);
      secret_value_unref(value);
    }
  });
  return result;
}

std::optional<bool> SecretStore::contains(const QString& schema, const Attributes& attributes, QString* error) {
  noteCall();
  BoundedCall call;
  if (!call.mayStart(error)) return std::nullopt;
  std::lock_guard lock(serviceLock());
  return anyItem(call, schema, scopedAttributes(attributes), error);
}

bool SecretStore::remove(const QString& schema, const Attributes& given, QString* error) {
  noteCall();
  const Attributes attributes = scopedAttributes(given);
  BoundedCall call;
  if (!call.mayStart(error)) return false;
  std::lock_guard lock(serviceLock());
  auto s = makeSchema(schema, attributes);
  auto attrs = makeAttributes(attributes);
  GError* gerror = nullptr;
  // Deletes the unlocked items only, and answers as if the locked ones
  // were not there: they are looked for afterwards.
  secret_password_clearv_sync(s.get(), attrs.get(), call.cancellable(), &gerror);
  if (call.takeError(gerror, error)) return false;
  const std::optional<bool> left = anyItem(call, schema, attributes, error);
  if (!left) return false;
  if (*left && error)
    *error =
        QStringLiteral("The item is kept in a locked keyring, which is not unlocked here: it could not be removed.");
  return !*left;
}

std::chrono::milliseconds SecretStore::callTimeout() {
  std::lock_guard lock(calls().mutex);
  return calls().timeout;
}

void SecretStore::setCallTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(calls().mutex);
  calls().timeout = timeout;
}

void SecretStore::cancelCalls() {
  std::lock_guard lock(calls().mutex);
  calls().cancelled = true;
  for (GCancellable* cancellable : calls().underWay) g_cancellable_cancel(cancellable);
}

void SecretStore::resumeCalls() {
  std::lock_guard lock(calls().mutex);
  calls().cancelled = false;
}

void SecretStore::setItemScopeForTesting(const QString& scope) { itemScope() = scope; }
SecretStore::Attributes SecretStore::scopedAttributes(const Attributes& attributes) {
  const QString& scope = itemScope();
  if (scope.isEmpty()) return attributes;
  Attributes scoped = attributes;
  scoped.insert(QStringLiteral("tessaly-scope"), scope);
  return scoped;
}

void SecretStore::setCallObserverForTesting(std::function<void()> observer) { callObserver() = std::move(observer); }

}  // namespace tessaly
