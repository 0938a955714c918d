// GLib's headers use "signals" as a name, which Qt defines as a macro.
#include <gio/gio.h>

#include "LockedKeyring.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <QUuid>

#include <gtest/gtest.h>

namespace tessaly::test {

namespace {

constexpr char kBusName[] = "org.freedesktop.secrets";
constexpr char kServicePath[] = "/org/freedesktop/secrets";
constexpr char kServiceInterface[] = "org.freedesktop.Secret.Service";
constexpr char kKeyringInterface[] = "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";
constexpr char kPassword[] = "tessaly-test";

// Each call's bound: the service answers these in milliseconds.
int callTimeoutMs() { return hangGuardMs(10000); }

// Calls `method` on `connection`, the session bus. The reply, or null with
// *error saying what was asked (`what`) and why it failed. A call the
// service did not answer in time, or answered with a prompt to wait on,
// fails the running test: the keyring is out of order, not absent.
GVariant* call(GDBusConnection* connection, const QString& what, const char* path, const char* interface,
               const char* method, GVariant* arguments, const char* replyType, QString* error) {
  GError* gerror = nullptr;
  GVariant* reply = nullptr;
  if (connection) {
    reply = g_dbus_connection_call_sync(connection, kBusName, path, interface, method, arguments,
                                        replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                        callTimeoutMs(), nullptr, &gerror);
  } else if (arguments) {
    g_variant_unref(g_variant_ref_sink(arguments));
  }
  if (!reply) {
    *error = QStringLiteral("%1 (%2): %3")
                 .arg(what, QString::fromLatin1(method),
                      gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("no bus"));
    if (g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
      ADD_FAILURE() << "The keyring did not answer within " << callTimeoutMs() << " ms: " << error->toStdString();
    if (gerror) g_error_free(gerror);
  }
  return reply;
}

// A prompt the service asks to be shown ("/" when none): no one answers
// one here, so it is never followed, and asking for one fails the test.
bool noPrompt(const QString& what, const char* prompt, QString* error) {
  if (g_strcmp0(prompt, "/") == 0) return true;
  *error = QStringLiteral("%1: the keyring asked for a prompt (%2)").arg(what, QString::fromUtf8(prompt));
  ADD_FAILURE() << error->toStdString();
  return false;
}

// A secret as the Secret Service hands secrets over in a plain session:
// (session, parameters, value, content type).
GVariant* secretValue(const QString& session, const QByteArray& value) {
  return g_variant_new(
      "(o@ay@ays)", session.toUtf8().constData(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.constData(), value.size(), 1), "text/plain");
}

GVariant* password(const QString& session) { return secretValue(session, QByteArray(kPassword)); }

}  // namespace

LockedKeyring::LockedKeyring(const QString& schema, const SecretStore::Attributes& attributes, const QString& secret,
                             Form form)
    // The session bus libsecret talks on, held while the keyring lives: the
    // service ends a client's sessions when its connection closes.
    : connection_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
  GVariant* opened = call(connection_, QStringLiteral("opening a session"), kServicePath, kServiceInterface,
                          "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", &error_);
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
  GVariant* made = call(connection_, QStringLiteral("making the keyring"), kServicePath, kKeyringInterface,
                        "CreateWithMasterPassword", g_variant_new("(a{sv}@(oayays))", &properties, password(session_)),
                        "(o)", &error_);
  if (!made) return;
  const char* path = nullptr;
  g_variant_get(made, "(&o)", &path);
  collection_ = QString::fromUtf8(path);
  g_variant_unref(made);

  // The item, under the attributes SecretStore's calls of this program look
  // for (libsecret matches the schema's name as one more attribute).
  SecretStore::Attributes held = SecretStore::scopedAttributes(attributes);
  held.insert(QStringLiteral("xdg:schema"), schema);
  GVariantBuilder itemAttributes;
  g_variant_builder_init(&itemAttributes, G_VARIANT_TYPE("a{ss}"));
  for (auto it = held.begin(); it != held.end(); ++it)
    g_variant_builder_add(&itemAttributes, "{ss}", it.key().toUtf8().constData(), it.value().toUtf8().constData());
  GVariantBuilder itemProperties;
  g_variant_builder_init(&itemProperties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&itemProperties, "{sv}", "org.freedesktop.Secret.Item.Label",
                        g_variant_new_string("tessaly test item"));
  g_variant_builder_add(&itemProperties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                        g_variant_builder_end(&itemAttributes));
  const QString storing = QStringLiteral("storing the item");
  GVariant* stored =
      call(connection_, storing, collection_.toUtf8().constData(), "org.freedesktop.Secret.Collection", "CreateItem",
           g_variant_new("(a{sv}@(oayays)b)", &itemProperties, secretValue(session_, secret.toUtf8()), TRUE), "(oo)",
           &error_);
  if (!stored) return;
  const char* prompt = nullptr;
  const char* itemPath = nullptr;
  g_variant_get(stored, "(&o&o)", &itemPath, &prompt);
  const QByteArray item = itemPath;
  const bool storedNow = noPrompt(storing, prompt, &error_);
  g_variant_unref(stored);
  if (!storedNow) return;

  const QByteArray collection = collection_.toUtf8();
  const char* paths[] = {collection.constData()};
  const QString locking = QStringLiteral("locking the keyring");
  GVariant* locked = call(connection_, locking, kServicePath, kServiceInterface, "Lock",
                          g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)", &error_);
  if (!locked) return;
  GVariant* lockedPaths = nullptr;
  g_variant_get(locked, "(@ao&o)", &lockedPaths, &prompt);
  gsize count = 0;
  g_autofree const gchar** lockedNow = g_variant_get_objv(lockedPaths, &count);
  if (noPrompt(locking, prompt, &error_) && (count != 1 || collection_ != QString::fromUtf8(lockedNow[0])))
    error_ = locking + QStringLiteral(": the keyring did not say it was locked");
  g_variant_unref(lockedPaths);
  g_variant_unref(locked);
  if (ok() && form == Form::ReadBackFromFile) readBack(item);
}

void LockedKeyring::readBack(const QByteArray& item) {
  // The keyring's file: "<its name>.keyring" in the daemon's folder, its
  // name the collection path's last element with "_xx" hex escapes undone.
  const QString folder = qEnvironmentVariable("TESSALY_TEST_KEYRINGS");
  if (folder.isEmpty()) {
    error_ =
        QStringLiteral("the keyring daemon's folder is not known (TESSALY_TEST_KEYRINGS, set by scripts/with-keyring)");
    return;
  }
  const QString escaped = collection_.section(QLatin1Char('/'), -1);
  QByteArray name;
  for (qsizetype i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == QLatin1Char('_') && i + 2 < escaped.size()) {
      name += char(escaped.mid(i + 1, 2).toInt(nullptr, 16));
      i += 2;
    } else {
      name += escaped[i].toLatin1();
    }
  }
  const QString file = folder + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".keyring");
  // The file and its folder made older than the daemon saw them last: it
  // reads the file again at a next request, as it does one another program
  // changed.
  for (const QString& path : {file, folder}) {
    const QByteArray local = QFile::encodeName(path);
    struct stat status {};
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    if (stat(local.constData(), &status) == 0) times[1].tv_sec = status.st_mtim.tv_sec - 60;
    if (times[1].tv_sec == 0 || utimensat(AT_FDCWD, local.constData(), times, 0) != 0) {
      error_ = QStringLiteral("%1 could not be dated back").arg(path);
      return;
    }
  }
  // Asked until the item shows the read-back form (every request has the
  // daemon look at its files).
  const QString reading = QStringLiteral("reading the keyring back from its file");
  QDeadlineTimer deadline(callTimeoutMs());
  for (;;) {
    GVariant* searched =
        call(connection_, reading, kServicePath, kServiceInterface, "SearchItems",
             g_variant_new("(@a{ss})", g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0)), "(aoao)", &error_);
    if (!searched) return;
    g_variant_unref(searched);
    GVariant* reply = call(connection_, reading, item.constData(), "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), "(v)", &error_);
    if (!reply) return;
    GVariant* held = nullptr;
    g_variant_get(reply, "(v)", &held);
    GVariant* hashedSchema = g_variant_lookup_value(held, "gkr:compat:hashed:xdg:schema", nullptr);
    const bool hashed = hashedSchema != nullptr;
    if (hashedSchema) g_variant_unref(hashedSchema);
    g_variant_unref(held);
    g_variant_unref(reply);
    if (hashed) return;
    if (deadline.hasExpired()) {
      error_ = reading + QStringLiteral(": the item did not change within %1 ms").arg(callTimeoutMs());
      ADD_FAILURE() << error_.toStdString();
      return;
    }
  }
}

LockedKeyring::~LockedKeyring() {
  deleteKeyring();
  if (connection_) g_object_unref(connection_);
}

void LockedKeyring::deleteKeyring() {
  if (collection_.isEmpty()) return;
  // A locked keyring is not deleted without a prompt: unlocked first.
  unlock();
  QString error;
  const QString deleting = QStringLiteral("deleting the keyring");
  GVariant* deleted = call(connection_, deleting, collection_.toUtf8().constData(), "org.freedesktop.Secret.Collection",
                           "Delete", nullptr, "(o)", &error);
  if (!deleted) return;
  const char* prompt = nullptr;
  g_variant_get(deleted, "(&o)", &prompt);
  noPrompt(deleting, prompt, &error);
  g_variant_unref(deleted);
}

bool LockedKeyring::unlock() {
  if (collection_.isEmpty()) return false;
  QString error;
  GVariant* unlocked = call(
      connection_, QStringLiteral("unlocking the keyring"), kServicePath, kKeyringInterface, "UnlockWithMasterPassword",
      g_variant_new("(o@(oayays))", collection_.toUtf8().constData(), password(session_)), nullptr, &error);
  if (!unlocked) return false;
  g_variant_unref(unlocked);
  return true;
}

}  // namespace tessaly::test
