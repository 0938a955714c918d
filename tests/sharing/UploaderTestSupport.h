#pragma once
// Shared by the uploader tests: an open project with a bundle folder, the
// encoded movie the uploaders send, the export progress window they are
// handed, and a recorder of posted notifications.

#include "ForwardProxy.h"
#include "LoopbackServer.h"
#include "NetworkQuiet.h"
#include "RawServer.h"
#include "TestSupport.h"

#include "gdata/oauth2/HFOAuth2WindowController.h"

#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ExportProgressWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaly::test {

struct NotificationRecorder {
  explicit NotificationRecorder(const char* name)
      : guard(NotificationCenter::defaultCenter(),
              NotificationCenter::defaultCenter().addObserver(
                  QString::fromLatin1(name), [this](const Notification& note) { notes.push_back(note); })) {}
  std::vector<Notification> notes;
  ObserverGuard guard;
};

// A loopback address where nothing listens: a connection there is refused.
inline QUrl unreachableURL(const QString& path) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
}

// Ways to a service that fail before any answer can be read, as people meet
// them: nothing listening, a server whose certificate is self-signed, a
// server whose answer has a header line of 110,000 bytes (past the network
// library's 100 KiB), and a proxy that answers so itself. Each row has the
// plain words it is told in (their start, filled with the service's name)
// and a piece of the network library's own words, which the details keep.
class FailingWays {
 public:
  struct Way {
    const char* name;
    std::function<QUrl(const QString& path)> address;
    QString words;
    QString detail;
    bool viaProxy = false;  // the environment names the proxy while the row runs
  };

  // The self-signed server never gets as far as a request.
  FailingWays() : longHeader_(longHeaderAnswer) { selfSigned_.start(); }

  // `proxiedScheme`: "http" (the proxy answers the request itself) or
  // "https" (it answers the tunnel's CONNECT).
  std::vector<Way> ways(const QString& service, const QString& proxiedScheme) {
    const int selfSignedPort = selfSigned_.port();
    const int longHeaderPort = longHeader_.port();
    return {
        {"nothing listening", [](const QString& path) { return unreachableURL(path); },
         service + " could not be reached. Check the internet connection, then share again.",
         "Couldn't connect to server"},
        {"self-signed certificate",
         [selfSignedPort](const QString& path) { return QUrl(QString("https://127.0.0.1:%1%2").arg(selfSignedPort).arg(path)); },
         "The identity of the " + service + " server could not be checked: its certificate is not one this computer trusts.",
         "self-signed certificate"},
        {"server's header line of 110,000 bytes",
         [longHeaderPort](const QString& path) { return QUrl(QString("http://127.0.0.1:%1%2").arg(longHeaderPort).arg(path)); },
         "The answer from " + service + " could not be read: its header was too long.", "longer than"},
        {"proxy's header line of 110,000 bytes",
         [proxiedScheme](const QString& path) { return QUrl(proxiedScheme + "://only-the-proxy.invalid" + path); },
         "The answer from " + service + " could not be read: its header was too long.",
         proxiedScheme == "https" ? "CONNECT" : "longer than", true},
    };
  }

  // Names the long-header server as the proxy of http and https in the
  // environment for as long as it lives; the loopback fakes stay direct.
  struct ProxyInEnvironment {
    explicit ProxyInEnvironment(const FailingWays& ways) {
      const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(ways.longHeader_.port());
      setenv("http_proxy", proxy.constData(), 1);
      setenv("https_proxy", proxy.constData(), 1);
      setenv("no_proxy", "127.0.0.1", 1);
    }
    ~ProxyInEnvironment() { clearProxyEnvironment(); }
  };

 private:
  // Every request, a proxy's CONNECT too, is answered with a header line
  // past the bound.
  static void longHeaderAnswer(RawConnection& c) {
    std::string head;
    if (c.readHead(head))
      c.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Long: " + std::string(110'000, 'a') + "\r\n\r\n{}");
  }

  LoopbackServer selfSigned_{true};
  RawServer longHeader_;
};

// The person's browser coming back from the sign-in page `page` to the
// application's loopback redirect with `code` (and the page's state): a
// thread to join.
inline std::thread returnToRedirect(const QUrl& page, const std::string& code) {
  const QUrlQuery query(page);
  const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  const std::string path = "/?code=" + code + "&state=" + query.queryItemValue("state").toStdString();
  return std::thread([port = redirect.port(), path] {
    httplib::Client client("127.0.0.1", port);
    client.Get(path.c_str());
  });
}

// The alert on screen, if one is shown.
inline QMessageBox* shownAlert() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// The sign-in window's button of this text.
inline QPushButton* signInButton(const HFOAuth2WindowController& controller, const QString& text) {
  if (!controller.window()) return nullptr;
  for (QPushButton* b : controller.window()->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class UploaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = std::make_shared<SlideshowProject>();
    project->setStrMacProjectBundleFullPath(freshDir("bundle"));
    SlideshowProject::retainProject(project);
    SlideshowProject::setSizeVideoOutput(QSizeF(1280, 720));
  }
  void TearDown() override {
    window.reset();
    SlideshowProject::retainProject(nullptr);
  }

  void setService(const QString& name) {
    project->shareOptionsDict().insert(QString::fromLatin1(model::kShareServiceName), name);
  }

  // The encoded movie where the uploaders look for it: `size` bytes of a
  // repeating pattern, so misplaced ranges show.
  QByteArray writeMovie(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    QFile out(moviePath());
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    return bytes;
  }
  QString moviePath() const { return project->strEncodingVideoFilePath(SlideshowProject::sizeVideoOutput()); }

  // Hands a fresh progress window over as the main window controller does.
  ExportProgressWindowController* handOver() {
    window = std::make_unique<ExportProgressWindowController>();
    window->show();
    QObject::connect(window->exportingProgressIndicator(), &QProgressBar::valueChanged,
                     [this](int value) { barValues.push_back(value); });
    ExportProgressWindowController* w = window.get();
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(views::kNotifyContinueUploadVideo), QVariant::fromValue(w),
        {{QString::fromLatin1(views::kKeyExportProgressWindowController), QVariant::fromValue(w)},
         {QString::fromLatin1(views::kKeySourceVideoFilePath), moviePath()}});
    return w;
  }
  // Every keychain look-up asked for so far has answered on the main
  // thread, and whatever the answers started on the network has ended: the
  // point past which an uploader that ignored a request can no longer act.
  static bool settle() {
    auto answered = std::make_shared<bool>(false);
    HFOAuth2WindowController::onKeychainQueue([] {}, [answered] { *answered = true; });
    return waitUntil([answered] { return *answered; }, 60000) && waitForNetworkQuiet();
  }
  QString windowText() const { return window ? window->myField1()->text() : QString(); }
  // The window's details, when its details button is offered (empty else).
  QString windowDetails() const {
    return window && !window->detailsButton()->isHidden() ? window->detailsView()->toPlainText() : QString();
  }
  bool windowEnded() const { return window && window->exportingProgressIndicator()->isHidden(); }

  static void shareChoice(int choice) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(views::kNotifyShareOptionButtonClick), choice);
  }

  SlideshowProjectPtr project;
  std::unique_ptr<ExportProgressWindowController> window;
  std::vector<int> barValues;
};

}  // namespace tessaly::test
