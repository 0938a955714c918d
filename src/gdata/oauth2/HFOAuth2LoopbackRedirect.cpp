#include "gdata/oauth2/HFOAuth2LoopbackRedirect.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace tessaly {

namespace {

// A browser's request head is far smaller; anything longer is not one.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

void sendReply(QTcpSocket* socket, int status, const QString& html) {
  const QByteArray body = html.toUtf8();
  const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status == 405 ? "Method Not Allowed" : "Bad Request";
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  head += "Content-Type: text/html; charset=utf-8\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  socket->write(head + body);
  socket->disconnectFromHost();
}

}  // namespace

HFOAuth2LoopbackRedirect::HFOAuth2LoopbackRedirect(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, &HFOAuth2LoopbackRedirect::accept);
}

HFOAuth2LoopbackRedirect::~HFOAuth2LoopbackRedirect() { close(); }

bool HFOAuth2LoopbackRedirect::listen() {
  return server_->isListening() || server_->listen(QHostAddress::LocalHost, 0);
}

void HFOAuth2LoopbackRedirect::close() { server_->close(); }

bool HFOAuth2LoopbackRedirect::isListening() const { return server_->isListening(); }

QString HFOAuth2LoopbackRedirect::redirectURI() const {
  return QStringLiteral("http://127.0.0.1:%1/").arg(server_->serverPort());
}

void HFOAuth2LoopbackRedirect::accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
  }
}

void HFOAuth2LoopbackRedirect::readRequest(QTcpSocket* socket) {
  if (socket->property("answered").toBool()) return;
  const QByteArray received = socket->peek(kMaxRequestHead + 1);
  const qsizetype end = received.indexOf("\r\n\r\n");
  if (end < 0) {
    if (received.size() > kMaxRequestHead) {
      socket->setProperty("answered", true);
      sendReply(socket, 400, QStringLiteral("<html><body>Bad request</body></html>"));
    }
    return;
  }
  socket->setProperty("answered", true);
  const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
    sendReply(socket, 400, QStringLiteral("<html><body>Bad request</body></html>"));
    return;
  }
  if (requestLine[0] != "GET") {
    sendReply(socket, 405, QStringLiteral("<html><body>Method not allowed</body></html>"));
    return;
  }
  const QUrl target(QString::fromLatin1(requestLine[1]));
  if (target.path() != QLatin1String("/")) {
    sendReply(socket, 404, QStringLiteral("<html><body>Not found</body></html>"));
    return;
  }
  // The handler may close the listener or finish the sign-in: keep the
  // socket until its answer is out.
  const Reply reply = handler_(QUrlQuery(target));
  sendReply(socket, reply.status, reply.html);
}

}  // namespace tessaly
