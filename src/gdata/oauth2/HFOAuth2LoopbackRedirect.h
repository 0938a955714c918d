#pragma once
// The receiving end of a browser sign-in: an HTTP listener on 127.0.0.1 at a
// port of the system's choosing, where the provider sends the browser back
// with the authorization code. It answers only GET requests for "/", reads
// their query, and hands each one to the owner, which decides whether it is
// the answer (its "state" must match) and what page the browser shows.
//
// Any program of the machine can connect, so what a peer can cost is fixed:
// at most kMaxConnections are held at once (a connection past them is closed
// as soon as it is accepted), each is ended when it has not sent its whole
// request head within the head deadline (counted from its arrival, not from
// its last byte), and the head is read into a buffer of at most
// kMaxRequestHead + 1 bytes; a body is never read. A browser's one request
// gets through once the junk before it is refused or has run out its time.
// A connection turned away because every place was taken is told
// (connectionTurnedAway): a browser's request may have been among them.
//
// Lives on the thread that made it (its event loop delivers connections and
// the deadlines).

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace tessaly {

class HFOAuth2LoopbackRedirect : public QObject {
  Q_OBJECT
 public:
  struct Reply {
    int status = 200;
    QString html;
  };
  // Gets the query of a request for "/" and answers the page to send back.
  using Handler = std::function<Reply(const QUrlQuery& query)>;

  // A browser's request head is far smaller; anything longer is not one.
  static constexpr qsizetype kMaxRequestHead = 16 * 1024;
  // Connections held at once: a browser opens one or two.
  static constexpr int kMaxConnections = 6;
  // How long a connection may take to send its request head.
  static constexpr std::chrono::milliseconds kHeadDeadline{5000};

  // What the bytes received so far make of a request.
  struct Request {
    enum class Kind {
      Incomplete,  // no blank line yet, and within kMaxRequestHead
      Bad,         // 400: too long, or not an HTTP/1.x request line
      NotGet,      // 405
      NotRoot,     // 404: a path other than "/"
      Redirect     // a GET for "/": `query` is its query
    };
    Kind kind = Kind::Incomplete;
    QUrlQuery query;
  };
  // Reads the head at the start of `received` (what the peer sent so far, at
  // most kMaxRequestHead + 1 bytes of it); whatever follows the head is not
  // looked at.
  static Request readRequestHead(const QByteArray& received);

  explicit HFOAuth2LoopbackRedirect(Handler handler, QObject* parent = nullptr);
  ~HFOAuth2LoopbackRedirect() override;

  // Starts listening; false when no port could be had.
  bool listen();
  // Stops listening; connections already held run to their end.
  void close();
  bool isListening() const;
  // "http://127.0.0.1:<port>/".
  QString redirectURI() const;

  // Tests shorten it; it applies to connections accepted after the call.
  void setHeadDeadline(std::chrono::milliseconds deadline) { headDeadline_ = deadline; }
  // Connections held now.
  int connectionCount() const { return int(connections_.size()); }

 signals:
  // A connection came while kMaxConnections were held, and was closed
  // unread. No browser holds that many: another program is crowding the
  // listener, and the answer it waits for may have been the one refused.
  void connectionTurnedAway();

 private:
  void accept();
  void readRequest(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const Reply& reply);
  void endConnection(QTcpSocket* socket);
  void forget(QTcpSocket* socket);
  Handler handler_;
  QTcpServer* server_;
  QSet<QTcpSocket*> connections_;
  std::chrono::milliseconds headDeadline_ = kHeadDeadline;
};

}  // namespace tessaly
