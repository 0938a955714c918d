// GLib's headers use "signals" as a name, which Qt defines as a macro.
#include <libsecret/secret.h>

#include "LockedKeyring.h"

#include <QUuid>

namespace tessaly::test {

namespace {

constexpr char kBusName[] = "org.freedesktop.secrets";
constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kKeyringInterface[] = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";
constexpr char kPassword[] = "tessaly-test";

// The bus connection libsecret's service proxy talks on: a session opened on
// it is valid for the calls made through it.
GDBusConnection* serviceConnection(QString* error) {
  GError* gerror = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &gerror);
  if (!service) {
    *error = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("no Secret Service");
    if (gerror) g_error_free(gerror);
    return nullptr;
  }
  GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
  g_object_ref(connection);
  g_object_unref(service);
  return connection;
}

// Calls `method`; the reply, or null with *error.
GVariant* call(const char* path, const char* interface, const char* method, GVariant* arguments,
               const char* replyType, QString* error) {
  GDBusConnection* connection = serviceConnection(error);
  if (!connection) {
    if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
    return nullptr;
  }
  GError* gerror = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection, kBusName, path, interface, method, arguments,
                                                replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &gerror);
  g_object_unref(connection);
  if (!reply) {
    *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(method), QString::fromUtf8(gerror->message));
    g_error_free(gerror);
  }
  return reply;
}

// The password as the Secret Service hands secrets over: (session, parameters,
// value, content type).
GVariant* password(const QString& session) {
  return g_variant_new("(o@ay@ays)", session.toUtf8().constData(),
                       g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                       g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, sizeof kPassword - 1, 1),
                       "text/plain");
}

}  // namespace

LockedKeyring::LockedKeyring(const QString& schema, const SecretStore::Attributes& attributes,
                             const QString& secret) {
  GVariant* opened = call(kServicePath, "org.freedesktop.Secret.Service", "OpenSession",
                          g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", &error_);
  if (!opened) return;
  GVariant* output = nullptr;
  const char* session = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);
  session_ = QString::fromUtf8(session);
  g_variant_unref(output);
  g_variant_unref(opened);

  // A label of its own: test programs running at once share the daemon.
  const QString label = QStringLiteral("tessaly test %1").arg(QUuid::createUuid().toString(QUuid::Id128));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string(label.toUtf8().constData()));
  GVariant* made = call(kServicePath, kKeyringInterface, "CreateWithMasterPassword",
                        g_variant_new("(a{sv}@(oayays))", &properties, password(session_)), "(o)", &error_);
  if (!made) return;
  const char* path = nullptr;
  g_variant_get(made, "(&o)", &path);
  collection_ = QString::fromUtf8(path);
  g_variant_unref(made);

  // Under the attributes SecretStore's calls of this program look for.
  const SecretStore::Attributes scoped = SecretStore::scopedAttributes(attributes);
  GHashTable* types = g_hash_table_new(g_str_hash, g_str_equal);
  GHashTable* values = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  QList<QByteArray> names;
  for (auto it = scoped.begin(); it != scoped.end(); ++it) {
    names << it.key().toUtf8();
    g_hash_table_insert(values, g_strdup(names.last().constData()), g_strdup(it.value().toUtf8().constData()));
  }
  for (const QByteArray& name : std::as_const(names))
    g_hash_table_insert(types, const_cast<char*>(name.constData()), GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
  SecretSchema* itemSchema = secret_schema_newv(schema.toUtf8().constData(), SECRET_SCHEMA_NONE, types);
  GError* gerror = nullptr;
  const gboolean stored = secret_password_storev_sync(itemSchema, values, collection_.toUtf8().constData(),
                                                      "tessaly test item", secret.toUtf8().constData(), nullptr,
                                                      &gerror);
  secret_schema_unref(itemSchema);
  g_hash_table_unref(types);
  g_hash_table_unref(values);
  if (!stored) {
    error_ = QStringLiteral("storing the item: %1").arg(gerror ? QString::fromUtf8(gerror->message) : QString());
    if (gerror) g_error_free(gerror);
    return;
  }

  const QByteArray collection = collection_.toUtf8();
  const char* paths[] = {collection.constData()};
  GVariant* locked = call(kServicePath, "org.freedesktop.Secret.Service", "Lock",
                          g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)", &error_);
  if (locked) g_variant_unref(locked);
}

LockedKeyring::~LockedKeyring() {
  if (collection_.isEmpty()) return;
  // A locked keyring is not deleted without a prompt: unlocked first.
  unlock();
  QString ignored;
  GVariant* deleted = call(collection_.toUtf8().constData(), "org.freedesktop.Secret.Collection", "Delete", nullptr,
                           "(o)", &ignored);
  if (deleted) g_variant_unref(deleted);
}

bool LockedKeyring::unlock() {
  if (collection_.isEmpty()) return false;
  QString error;
  GVariant* unlocked = call(kServicePath, kKeyringInterface, "UnlockWithMasterPassword",
                            g_variant_new("(o@(oayays))", collection_.toUtf8().constData(), password(session_)),
                            nullptr, &error);
  if (!unlocked) return false;
  g_variant_unref(unlocked);
  return true;
}

}  // namespace tessaly::test
