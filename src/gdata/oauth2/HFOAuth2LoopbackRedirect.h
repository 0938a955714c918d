#pragma once
// The receiving end of a browser sign-in: an HTTP listener on 127.0.0.1 at a
// port of the system's choosing, where the provider sends the browser back
// with the authorization code. It answers only GET requests for "/", reads
// their query, and hands each one to the owner, which decides whether it is
// the answer (its "state" must match) and what page the browser shows.
//
// Lives on the thread that made it (its event loop delivers connections).

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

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

  explicit HFOAuth2LoopbackRedirect(Handler handler, QObject* parent = nullptr);
  ~HFOAuth2LoopbackRedirect() override;

  // Starts listening; false when no port could be had.
  bool listen();
  void close();
  bool isListening() const;
  // "http://127.0.0.1:<port>/".
  QString redirectURI() const;

 private:
  void accept();
  void readRequest(QTcpSocket* socket);
  Handler handler_;
  QTcpServer* server_;
};

}  // namespace tessaly
