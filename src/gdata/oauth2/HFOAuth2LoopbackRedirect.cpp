#include "gdata/oauth2/HFOAuth2LoopbackRedirect.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace tessaly {

namespace {

const char* reasonOf(int status) {
  return status == 200 ? "OK" : status == 404 ? "Not Found" : status == 405 ? "Method Not Allowed" : "Bad Request";
}

HFOAuth2LoopbackRedirect::Reply pageFor(HFOAuth2LoopbackRedirect::Request::Kind kind) {
  using Kind = HFOAuth2LoopbackRedirect::Request::Kind;
  switch (kind) {
    case Kind::NotGet:
      return {405, QStringLiteral("<html><body>Method not allowed</body></html>")};
    case Kind::NotRoot:
      return {404, QStringLiteral("<html><body>Not found</body></html>")};
    default:
      return {400, QStringLiteral("<html><body>Bad request</body></html>")};
  }
}

}  // namespace

HFOAuth2LoopbackRedirect::Request HFOAuth2LoopbackRedirect::readRequestHead(const QByteArray& received) {
  Request request;
  const qsizetype end = received.indexOf("\r\n\r\n");
  if (end < 0) {
    if (received.size() > kMaxRequestHead) request.kind = Request::Kind::Bad;
    return request;
  }
  const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
    request.kind = Request::Kind::Bad;
    return request;
  }
  if (requestLine[0] != "GET") {
    request.kind = Request::Kind::NotGet;
    return request;
  }
  const QUrl target(QString::fromLatin1(requestLine[1]));
  if (target.path() != QLatin1String("/")) {
    request.kind = Request::Kind::NotRoot;
    return request;
  }
  request.kind = Request::Kind::Redirect;
  request.query = QUrlQuery(target);
  return request;
}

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
    if (connections_.size() >= kMaxConnections) {
      // Full: refused at once, so a crowd of idle peers costs no descriptors.
      // The ones held end by their deadline, which frees room for the browser.
      socket->abort();
      socket->deleteLater();
      emit connectionTurnedAway();
      continue;
    }
    connections_.insert(socket);
    // Qt reads no more than this ahead of us: a peer that sends more than a
    // head costs no more memory than a head.
    socket->setReadBufferSize(kMaxRequestHead + 1);
    auto* deadline = new QTimer(socket);
    deadline->setObjectName(QStringLiteral("deadline"));
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, socket] { endConnection(socket); });
    deadline->start(headDeadline_);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
  }
}

void HFOAuth2LoopbackRedirect::readRequest(QTcpSocket* socket) {
  if (socket->property("answered").toBool()) return;
  Request request = readRequestHead(socket->peek(kMaxRequestHead + 1));
  if (request.kind == Request::Kind::Incomplete) return;
  socket->setProperty("answered", true);
  if (request.kind != Request::Kind::Redirect) {
    answer(socket, pageFor(request.kind));
    return;
  }
  // The handler may close the listener or finish the sign-in: keep the
  // socket until its answer is out.
  answer(socket, handler_(request.query));
}

void HFOAuth2LoopbackRedirect::answer(QTcpSocket* socket, const Reply& reply) {
  const QByteArray body = reply.html.toUtf8();
  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
  head += "Content-Type: text/html; charset=utf-8\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  socket->write(head + body);
  // The page is small: it goes to the system now, so an owner that ends
  // the listener right after cannot drop it.
  socket->flush();
  // The answer gets one deadline of its own to go out; a peer that reads
  // nothing is then ended.
  if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("deadline"))) deadline->start(headDeadline_);
  socket->disconnectFromHost();
}

void HFOAuth2LoopbackRedirect::endConnection(QTcpSocket* socket) {
  if (!connections_.contains(socket)) return;
  socket->abort();
  forget(socket);
}

void HFOAuth2LoopbackRedirect::forget(QTcpSocket* socket) {
  if (!connections_.remove(socket)) return;
  if (auto* deadline = socket->findChild<QTimer*>(QStringLiteral("deadline"))) deadline->stop();
  socket->disconnect(this);
  socket->deleteLater();
}

}  // namespace tessaly
