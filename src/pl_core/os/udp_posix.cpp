// One UDP exchange on POSIX: the same steps as on Windows, with glibc's lookup that can be
// abandoned at its deadline (getaddrinfo_a).
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "pl_core/os/os.h"
#include "pl_core/os/posix_fd.h"

namespace pl::os {

namespace {

using Clock = std::chrono::steady_clock;

struct Address {
  sockaddr_storage raw{};
  socklen_t size = 0;
};

int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? int(left.count()) : 0;
}

std::vector<Address> addresses(const addrinfo* found) {
  std::vector<Address> out;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address address;
    std::memcpy(&address.raw, a->ai_addr, a->ai_addrlen);
    address.size = socklen_t(a->ai_addrlen);
    out.push_back(address);
  }
  return out;
}

// A lookup in progress. The resolver's thread writes into it until the lookup ends, so
// one that could not be cancelled by its deadline is left to it.
struct Lookup {
  std::string host, service;
  addrinfo hints{};
  gaicb request{};
  ~Lookup() {
    if (request.ar_result) ::freeaddrinfo(request.ar_result);
  }
};

std::vector<Address> look_up(std::string_view host, std::uint16_t port,
                             Clock::time_point deadline) {
  auto lookup = std::make_unique<Lookup>();
  lookup->host = std::string(host);
  lookup->service = std::to_string(port);
  lookup->hints.ai_socktype = SOCK_DGRAM;
  lookup->hints.ai_protocol = IPPROTO_UDP;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->service.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  if (::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) return {};
  while (::gai_error(&lookup->request) == EAI_INPROGRESS) {
    const int left = ms_left(deadline);
    if (left == 0) {
      if (::gai_cancel(&lookup->request) == EAI_NOTCANCELED) {
        static_cast<void>(lookup.release());
        return {};
      }
      break;
    }
    const timespec wait{left / 1000, long(left % 1000) * 1000000};
    const gaicb* const pending[] = {&lookup->request};
    ::gai_suspend(pending, 1, &wait);
  }
  if (::gai_error(&lookup->request) != 0) return {};
  return addresses(lookup->request.ar_result);
}

std::vector<Address> resolve(std::string_view host, std::uint16_t port,
                             Clock::time_point deadline) {
  const std::string name(host);
  addrinfo numeric{};
  numeric.ai_flags = AI_NUMERICHOST;
  numeric.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &numeric, &found) == 0) {
    std::vector<Address> out = addresses(found);
    ::freeaddrinfo(found);
    return out;
  }
  return look_up(host, port, deadline);
}

// The reply that `accept` takes, from a socket connected to the server: the system passes
// on datagrams from that address only.
std::optional<UdpReply> exchange(const Address& to, std::string_view request,
                                 Clock::time_point deadline,
                                 const std::function<bool(std::string_view)>& accept) {
  const UniqueFd s(::socket(to.raw.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!s || ::connect(s.get(), reinterpret_cast<const sockaddr*>(&to.raw), to.size) != 0)
    return std::nullopt;
  const Clock::time_point sent = Clock::now();
  if (::send(s.get(), request.data(), request.size(), 0) != ssize_t(request.size()))
    return std::nullopt;
  char buf[2048];
  for (;;) {
    pollfd p{s.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, ms_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::recv(s.get(), buf, sizeof buf, 0);
    // A refusal (nobody listens there) comes back as an error: no answer from this one.
    if (n < 0) return std::nullopt;
    const std::string_view bytes(buf, std::size_t(n));
    if (accept(bytes))
      return UdpReply{std::string(bytes),
                      std::chrono::duration<double>(Clock::now() - sent).count()};
  }
}

}  // namespace

std::optional<UdpReply> udp_exchange(std::string_view host, std::uint16_t port,
                                     std::string_view request, std::chrono::milliseconds within,
                                     const std::function<bool(std::string_view)>& accept) {
  const Clock::time_point deadline = Clock::now() + within;
  for (const Address& to : resolve(host, port, deadline)) {
    if (ms_left(deadline) == 0) break;
    if (std::optional<UdpReply> reply = exchange(to, request, deadline, accept)) return reply;
  }
  return std::nullopt;
}

}  // namespace pl::os
