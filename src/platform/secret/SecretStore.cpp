// GLib's headers use "signals" as a name, which Qt defines as a macro.
#include <libsecret/secret.h>

#include "platform/secret/SecretStore.h"

#include <functional>
#include <memory>
#include <mutex>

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

struct SchemaDeleter {
  void operator()(SecretSchema* s) const { secret_schema_unref(s); }
};
struct TableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

// A schema naming exactly the attributes given, all strings.
std::unique_ptr<SecretSchema, SchemaDeleter> makeSchema(const QString& name, const SecretStore::Attributes& attributes) {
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
    g_hash_table_insert(table.get(), g_strdup(it.key().toUtf8().constData()), g_strdup(it.value().toUtf8().constData()));
  return table;
}

bool takeError(GError* gerror, QString* error) {
  if (!gerror) return false;
  if (error) *error = QString::fromUtf8(gerror->message);
  g_error_free(gerror);
  return true;
}

// Searches the items with these attributes as `flags` say (which ones, and
// whether their secrets are read) and hands them to `use` (null when there
// are none); false, with *error, when the service could not be asked.
// Under serviceLock().
bool withItems(const QString& schema, const SecretStore::Attributes& attributes, SecretServiceFlags serviceFlags,
               SecretSearchFlags flags, QString* error, const std::function<void(GList* items)>& use) {
  GError* gerror = nullptr;
  SecretService* service = secret_service_get_sync(serviceFlags, nullptr, &gerror);
  if (takeError(gerror, error) || !service) return false;
  auto s = makeSchema(schema, attributes);
  auto attrs = makeAttributes(attributes);
  GList* items = secret_service_search_sync(service, s.get(), attrs.get(), flags, nullptr, &gerror);
  const bool searched = !takeError(gerror, error);
  if (searched) use(items);
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  return searched;
}

// Whether an item with these attributes is kept, locked or not; nothing,
// with *error, when the service could not be asked. Under serviceLock().
std::optional<bool> anyItem(const QString& schema, const SecretStore::Attributes& attributes, QString* error) {
  bool found = false;
  // Neither unlocks nor loads: the locked items are answered too.
  if (!withItems(schema, attributes, SECRET_SERVICE_NONE, SECRET_SEARCH_ALL, error,
                 [&](GList* items) { found = items != nullptr; }))
    return std::nullopt;
  return found;
}

}  // namespace

bool SecretStore::store(const QString& schema, const Attributes& given, const QString& label,
                        const QString& secret, QString* error) {
  noteCall();
  const Attributes attributes = scopedAttributes(given);
  std::lock_guard lock(serviceLock());
  auto s = makeSchema(schema, attributes);
  auto attrs = makeAttributes(attributes);
  GError* gerror = nullptr;
  const gboolean ok = secret_password_storev_sync(s.get(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                  label.toUtf8().constData(), secret.toUtf8().constData(), nullptr,
                                                  &gerror);
  if (takeError(gerror, error)) return false;
  return ok;
}

std::optional<QString> SecretStore::lookup(const QString& schema, const Attributes& given, QString* error) {
  noteCall();
  const Attributes attributes = scopedAttributes(given);
  std::lock_guard lock(serviceLock());
  std::optional<QString> result;
  // The search finds the item; its secret is loaded on its own below. A
  // search told to load secrets drops a load that failed without a word
  // (the service busy, the item changed meanwhile), which would read as
  // "no item" while the item is there.
  withItems(schema, attributes, SECRET_SERVICE_OPEN_SESSION, SECRET_SEARCH_NONE, error, [&](GList* items) {
    if (!items) return;
    auto* item = static_cast<SecretItem*>(items->data);
    // A locked item is not unlocked here: no prompt can hold this call up.
    if (secret_item_get_locked(item)) return;
    GError* gerror = nullptr;
    if (!secret_item_load_secret_sync(item, nullptr, &gerror)) {
      takeError(gerror, error);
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
  std::lock_guard lock(serviceLock());
  return anyItem(schema, scopedAttributes(attributes), error);
}

bool SecretStore::remove(const QString& schema, const Attributes& given, QString* error) {
  noteCall();
  const Attributes attributes = scopedAttributes(given);
  std::lock_guard lock(serviceLock());
  auto s = makeSchema(schema, attributes);
  auto attrs = makeAttributes(attributes);
  GError* gerror = nullptr;
  // Deletes the unlocked items only, and answers as if the locked ones
  // were not there: they are looked for afterwards.
  secret_password_clearv_sync(s.get(), attrs.get(), nullptr, &gerror);
  if (takeError(gerror, error)) return false;
  const std::optional<bool> left = anyItem(schema, attributes, error);
  if (!left) return false;
  if (*left && error)
    *error = QStringLiteral("The item is kept in a locked keyring, which is not unlocked here: it could not be removed.");
  return !*left;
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
