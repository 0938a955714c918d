#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for the
// HTTP benches' own servers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tessaly::bench {

// The listening socket, its port in *port.
inline int listenOnLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 16);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace tessaly::bench
