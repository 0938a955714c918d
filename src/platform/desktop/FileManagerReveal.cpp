#include "platform/desktop/FileManagerReveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace tessaly {

Q_LOGGING_CATEGORY(lcDesktop, "tessaly.desktop", QtWarningMsg)

namespace {

DesktopHandler& testHandler() {
  static DesktopHandler handler;
  return handler;
}

// Calls `done` later on the main thread, never inline.
void answerLater(const DesktopOpenResult& done, bool opened) {
  if (!done) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [done, opened] { done(opened); });
}

// The programs to try for `url`, each as (program, arguments).
QList<QPair<QString, QStringList>> handlersFor(const QUrl& url) {
  QList<QPair<QString, QStringList>> list;
  const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty()) list.append({xdgOpen, {target}});
  if (!url.isLocalFile()) {
    // $BROWSER: programs separated by ":", "%s" standing for the address.
    const QString browsers = qEnvironmentVariable("BROWSER");
    for (const QString& entry : browsers.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
      QStringList words = QProcess::splitCommand(entry);
      if (words.isEmpty()) continue;
      const QString program = QStandardPaths::findExecutable(words.takeFirst());
      if (program.isEmpty()) continue;
      bool placed = false;
      for (QString& word : words)
        if (word.contains(QLatin1String("%s"))) {
          word.replace(QLatin1String("%s"), target);
          placed = true;
        }
      if (!placed) words.append(target);
      list.append({program, words});
    }
  }
  return list;
}

// Starts the handlers in turn until one starts and does not end in failure.
// A handler that is still running has taken the request (xdg-open may wait
// for the browser it started).
void runHandlers(std::shared_ptr<QList<QPair<QString, QStringList>>> handlers, DesktopOpenResult done) {
  if (handlers->isEmpty()) {
    answerLater(done, false);
    return;
  }
  const auto [program, arguments] = handlers->takeFirst();
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(program);
  process->setArguments(arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  if (lcDesktop().isDebugEnabled()) {
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    qCDebug(lcDesktop) << "opening" << program << arguments;
  } else {
    // Handlers print the address they failed to open; keep it off stderr.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
  }
  auto answered = std::make_shared<bool>(false);
  QObject::connect(process, &QProcess::errorOccurred, process, [process, handlers, done, answered](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart || *answered) return;
    *answered = true;
    process->deleteLater();
    runHandlers(handlers, done);
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, handlers, done, answered](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     if (*answered) return;
                     *answered = true;
                     if (status == QProcess::NormalExit && code == 0) {
                       if (done) done(true);
                       return;
                     }
                     runHandlers(handlers, done);
                   });
  process->start();
  // Still running after a few seconds: it has the request. Its end is
  // waited for without holding anything (the process object stays until then).
  QTimer::singleShot(3000, process, [done, answered] {
    if (*answered) return;
    *answered = true;
    if (done) done(true);
  });
}

void openFolderOrFile(const QString& path, const DesktopOpenResult& done) {
  openWithDesktop(QUrl::fromLocalFile(path), done);
}

}  // namespace

void setDesktopHandlerForTesting(DesktopHandler handler) { testHandler() = std::move(handler); }

void openWithDesktop(const QUrl& url, DesktopOpenResult done) {
  if (const DesktopHandler& handler = testHandler()) {
    handler(QStringLiteral("open"), url.isLocalFile() ? url.toLocalFile() : url.toString(), std::move(done));
    return;
  }
  if (!url.isValid()) {
    answerLater(done, false);
    return;
  }
  runHandlers(std::make_shared<QList<QPair<QString, QStringList>>>(handlersFor(url)), std::move(done));
}

void revealInFileManager(const QString& path, DesktopOpenResult done) {
  if (const DesktopHandler& handler = testHandler()) {
    handler(QStringLiteral("reveal"), path, std::move(done));
    return;
  }
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) {
    answerLater(done, false);
    return;
  }
  const QString absolute = info.absoluteFilePath();
  const QString folder = info.isDir() ? absolute : info.absolutePath();

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolderOrFile(folder, done);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
  // Without a file manager the bus answers at once with an error; a busy
  // one gets a few seconds, answered here and not waited for.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder, done] {
    watcher->deleteLater();
    if (!watcher->isError()) {
      if (done) done(true);
      return;
    }
    openFolderOrFile(folder, done);
  });
}

}  // namespace tessaly
