#include "support/udp_responder.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace pl::test {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
void close_socket(Socket s) {
  ::closesocket(s);
}
using Length = int;
#else
using Socket = int;
void close_socket(Socket s) {
  ::close(s);
}
using Length = socklen_t;
#endif

Socket bound_socket() {
  const Socket s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    close_socket(s);
    throw std::runtime_error("no UDP port on 127.0.0.1");
  }
  return s;
}

}  // namespace

UdpResponder::UdpResponder(Answer answer) : answer_(std::move(answer)) {
#ifdef _WIN32
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
  socket_ = std::uintptr_t(bound_socket());
  other_ = std::uintptr_t(bound_socket());
  sockaddr_in at{};
  Length size = sizeof at;
  ::getsockname(Socket(socket_), reinterpret_cast<sockaddr*>(&at), &size);
  port_ = ntohs(at.sin_port);
  thread_ = std::thread([this] { serve(); });
}

UdpResponder::~UdpResponder() {
  stop_ = true;
  thread_.join();
  close_socket(Socket(socket_));
  close_socket(Socket(other_));
#ifdef _WIN32
  ::WSACleanup();
#endif
}

void UdpResponder::serve() {
  const Socket s = Socket(socket_);
  while (!stop_) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(s, &ready);
    timeval wait{0, 20000};
    if (::select(int(s) + 1, &ready, nullptr, nullptr, &wait) <= 0) continue;
    char buf[2048];
    sockaddr_in from{};
    Length size = sizeof from;
    const auto n = ::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) continue;
    ++requests_;
    for (const UdpSend& reply : answer_(std::string_view(buf, std::size_t(n))))
      ::sendto(reply.from_elsewhere ? Socket(other_) : s, reply.bytes.data(),
               int(reply.bytes.size()), 0, reinterpret_cast<const sockaddr*>(&from), size);
  }
}

}  // namespace pl::test
