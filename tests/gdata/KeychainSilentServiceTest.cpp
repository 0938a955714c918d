// The keychain against a Secret Service that takes every call and answers
// none: each call ends within its bound and says the keyring did not
// answer, the keychain queue goes on to the next call, and a quit during a
// call returns. The program runs its own message bus (its session bus),
// where a fake of its own owns the Secret Service's name.

// GLib's headers use "signals" as a name, which Qt defines as a macro.
#include <gio/gio.h>

#include "LockedKeyring.h"
#include "TestSupport.h"

#include "gdata/oauth2/HFOAuth2Authentication.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "platform/secret/SecretStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace tessaly {
namespace {

using namespace std::chrono_literals;

constexpr char kRefusal[] = "The test keyring refuses every call";

// A message bus of the program's own, made its session bus before anything
// in it connects to one. It starts no service: a name nobody owns is an
// error at once.
class PrivateBus {
 public:
  // Empty when the bus could not be started (*why says so).
  QString start(QString* why) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) {
      *why = QStringLiteral("no dbus-daemon here");
      return {};
    }
    const QString dir = test::freshDir(QStringLiteral("bus"));
    QFile config(dir + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly)) {
      *why = QStringLiteral("cannot write the bus's configuration");
      return {};
    }
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(dir)
                     .toUtf8());
    config.close();
    daemon_.start(program, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    QByteArray address;
    QDeadlineTimer deadline(test::hangGuardMs(10000));
    while (!address.contains('\n') && !deadline.hasExpired() && daemon_.waitForReadyRead(100))
      address += daemon_.readAllStandardOutput();
    if (!address.contains('\n')) {
      *why = QStringLiteral("the bus did not say its address: %1")
                 .arg(QString::fromLocal8Bit(daemon_.readAllStandardError()));
      return {};
    }
    return QString::fromUtf8(address.left(address.indexOf('\n')).trimmed());
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(test::hangGuardMs(10000));
  }

 private:
  QProcess daemon_;
};

// Owns the Secret Service's name on the bus at `address` and never answers
// a call (or, refusing, answers each with kRefusal at once). Its messages
// are handled on GDBus's own thread: it needs no loop of its own.
class SilentSecretService {
 public:
  bool start(const QString& address, QString* why) {
    GError* error = nullptr;
    connection_ =
        g_dbus_connection_new_for_address_sync(address.toUtf8().constData(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (!connection_) return fail(error, why);
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    filter_ = g_dbus_connection_add_filter(connection_, &SilentSecretService::filter, this, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 4u /* no queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, test::hangGuardMs(10000), nullptr, &error);
    if (!reply) return fail(error, why);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    if (result != 1 /* primary owner */) *why = QStringLiteral("the Secret Service's name is taken");
    return result == 1;
  }
  ~SilentSecretService() {
    if (!connection_) return;
    g_dbus_connection_remove_filter(connection_, filter_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  int callsTaken() const { return calls_; }
  void setRefusing(bool refusing) { refusing_ = refusing; }

 private:
  static bool fail(GError* error, QString* why) {
    *why = QString::fromUtf8(error ? error->message : "");
    if (error) g_error_free(error);
    return false;
  }
  static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
    auto* self = static_cast<SilentSecretService*>(data);
    ++self->calls_;
    if (self->refusing_) {
      GDBusMessage* reply =
          g_dbus_message_new_method_error_literal(message, "org.freedesktop.DBus.Error.Failed", kRefusal);
      g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
      g_object_unref(reply);
    }
    g_object_unref(message);
    return nullptr;  // taken, never answered
  }

  GDBusConnection* connection_ = nullptr;
  guint filter_ = 0;
  std::atomic<int> calls_{0};
  std::atomic<bool> refusing_{false};
};

class KeychainSilentServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus_ = new PrivateBus;
    const QString address = bus_->start(&unavailable_);
    if (address.isEmpty()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8().constData(), 1);
    service_ = new SilentSecretService;
    if (!service_->start(address, &unavailable_)) return;
    unavailable_.clear();
  }
  static void TearDownTestSuite() {
    SecretStore::setCallTimeout(test::hangGuard(SecretStore::kDefaultCallTimeout));
    // The process's own connection to the bus must outlive the bus quietly.
    if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(session, FALSE);
      g_object_unref(session);
    }
    delete service_;
    delete bus_;
  }
  void SetUp() override {
    if (!unavailable_.isEmpty())
      GTEST_SKIP() << "no private bus with a fake Secret Service: " << unavailable_.toStdString();
    service_->setRefusing(false);
  }
  void TearDown() override {
    if (service_) service_->setRefusing(false);
    SecretStore::setCallTimeout(test::hangGuard(SecretStore::kDefaultCallTimeout));
  }

  struct Answer {
    bool failed = false;
    QString error;
  };
  // Runs `call` on the keychain queue and waits for its answer on this
  // thread (false when none came within the hang guard).
  static bool onQueue(const std::function<Answer()>& call, Answer* answer) {
    auto result = std::make_shared<Answer>();
    auto answered = std::make_shared<bool>(false);
    HFOAuth2WindowController::onKeychainQueue([call, result] { *result = call(); }, [answered] { *answered = true; });
    if (!test::waitUntil([answered] { return *answered; }, test::kKeychainAnswerMs)) return false;
    *answer = *result;
    return true;
  }

  static inline PrivateBus* bus_ = nullptr;
  static inline SilentSecretService* service_ = nullptr;
  static inline QString unavailable_ = QStringLiteral("not started");
};

const QString kSchema = QStringLiteral("org.tessaly.test.Secret");
const SecretStore::Attributes kWho{{"server", "silent.example.org"}, {"user", "ann"}};

// Every call, and the sign-out's removal, one after another on the
// keychain queue: each fails within its bound in the same words, so the
// next one runs; then a service that answers is heard by the next call.
TEST_F(KeychainSilentServiceTest, ACallTheKeyringDoesNotAnswerFailsWithinItsBoundAndTheNextRuns) {
  SecretStore::setCallTimeout(300ms);
  struct Case {
    const char* name;
    std::function<Answer()> call;
  };
  const Case cases[] = {
      {"store",
       [] {
         Answer a;
         a.failed = !SecretStore::store(kSchema, kWho, "Test item", "secret", &a.error);
         return a;
       }},
      {"lookup",
       [] {
         Answer a;
         a.failed = !SecretStore::lookup(kSchema, kWho, &a.error).has_value();
         return a;
       }},
      {"contains",
       [] {
         Answer a;
         a.failed = !SecretStore::contains(kSchema, kWho, &a.error).has_value();
         return a;
       }},
      {"remove",
       [] {
         Answer a;
         a.failed = !SecretStore::remove(kSchema, kWho, &a.error);
         return a;
       }},
      {"the sign-out's removal",
       [] {
         Answer a;
         a.failed = !HFOAuth2WindowController::removeAuthFromKeychainForName("Silent", &a.error);
         return a;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = service_->callsTaken();
    Answer answer;
    ASSERT_TRUE(onQueue(c.call, &answer)) << "the call did not end";
    EXPECT_TRUE(answer.failed);
    EXPECT_EQ(answer.error, "The keyring did not answer within 0.3 seconds.");
    EXPECT_GT(service_->callsTaken(), before) << "the service was asked";
  }

  // The queue and libsecret are free: a service that answers is heard.
  SecretStore::setCallTimeout(test::hangGuard(SecretStore::kDefaultCallTimeout));
  service_->setRefusing(true);
  Answer answer;
  ASSERT_TRUE(onQueue(cases[2].call, &answer)) << "the call after them did not end";
  EXPECT_TRUE(answer.failed);
  EXPECT_TRUE(answer.error.contains(kRefusal)) << answer.error.toStdString();
}

// A quit while a call waits on the keyring (its own bound far off) returns
// within the quit's bound; the call is cut off and says so, and the calls
// after the quit run.
TEST_F(KeychainSilentServiceTest, AQuitDuringACallReturnsAndCutsTheCallOff) {
  SecretStore::setCallTimeout(std::chrono::minutes(30));
  const int before = service_->callsTaken();
  std::optional<std::pair<bool, QString>> removal;
  HFOAuth2WindowController::removeAuthFromKeychainForNameAsync(
      "Silent", [&](bool removed, const QString& error) { removal.emplace(removed, error); });
  ASSERT_TRUE(test::waitUntil([&] { return service_->callsTaken() > before; }, test::kKeychainAnswerMs))
      << "the removal did not ask the service";

  std::atomic<bool> returned{false};
  bool finished = true;
  std::thread quit([&] {
    finished = HFOAuth2WindowController::finishKeychainQueueAtQuit(200ms);
    returned = true;
  });
  if (!test::waitUntil([&] { return returned.load(); }, test::kKeychainAnswerMs)) {
    ADD_FAILURE() << "the quit's wait on the keychain queue did not return";
    std::fflush(stdout);
    std::_Exit(1);  // the thread cannot be joined
  }
  quit.join();
  EXPECT_FALSE(finished) << "the queue did not finish within the quit's bound";
  ASSERT_TRUE(test::waitUntil([&] { return removal.has_value(); }, test::kKeychainAnswerMs))
      << "the cut-off removal did not answer";
  EXPECT_FALSE(removal->first);
  EXPECT_EQ(removal->second, "The keyring did not answer before the application quit.");

  SecretStore::setCallTimeout(test::hangGuard(SecretStore::kDefaultCallTimeout));
  service_->setRefusing(true);
  Answer answer;
  ASSERT_TRUE(onQueue(
      [] {
        Answer a;
        a.failed = !SecretStore::contains(kSchema, kWho, &a.error).has_value();
        return a;
      },
      &answer))
      << "the call after the quit did not end";
  EXPECT_TRUE(answer.error.contains(kRefusal)) << answer.error.toStdString();
}

}  // namespace
}  // namespace tessaly
