// One UDP exchange on Win32: a lookup that can be abandoned at its deadline (GetAddrInfoExW
// with an event, then GetAddrInfoExCancel), and a connected socket, so that only the
// server asked can answer.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "pl_core/os/os.h"
#include "pl_core/os/win32_util.h"

// Declared by the Windows SDK's ws2tcpip.h, not by MinGW's; ws2_32 has both.
extern "C" {
WINSOCK_API_LINKAGE INT WSAAPI GetAddrInfoExCancel(LPHANDLE lpHandle);
WINSOCK_API_LINKAGE INT WSAAPI GetAddrInfoExOverlappedResult(LPOVERLAPPED lpOverlapped);
}

namespace pl::os {

namespace {

using Clock = std::chrono::steady_clock;

// A cancelled lookup reports its end at once; this is how long we wait for that.
constexpr std::chrono::milliseconds CANCEL_GRACE{100};

class Winsock {
 public:
  Winsock() {
    WSADATA data;
    ok_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~Winsock() {
    if (ok_) ::WSACleanup();
  }
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;
  explicit operator bool() const { return ok_; }

 private:
  bool ok_ = false;
};

void close_socket(SOCKET s) {
  ::closesocket(s);
}
using UniqueSocket = base::Unique<SOCKET, close_socket, -1>;

struct Address {
  sockaddr_storage raw{};
  int size = 0;
};

DWORD ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? DWORD(left.count()) : 0;
}

std::optional<Address> literal(const std::wstring& host, std::uint16_t port) {
  Address a;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&a.raw);
  if (::InetPtonW(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = ::htons(port);
    a.size = sizeof *v4;
    return a;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&a.raw);
  if (::InetPtonW(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = ::htons(port);
    a.size = sizeof *v6;
    return a;
  }
  return std::nullopt;
}

// A lookup in progress. The system writes into it until the lookup ends, so one that did
// not end even when cancelled is left to the system.
struct Lookup {
  OVERLAPPED done{};
  UniqueHandle event;
  ADDRINFOEXW* found = nullptr;
  HANDLE cancel = nullptr;
  Lookup() = default;
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;
  ~Lookup() {
    if (found) ::FreeAddrInfoExW(found);
  }
};

std::vector<Address> look_up(const std::wstring& host, std::uint16_t port,
                             Clock::time_point deadline) {
  auto lookup = std::make_unique<Lookup>();
  lookup->event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!lookup->event) return {};
  lookup->done.hEvent = lookup->event.get();
  ADDRINFOEXW hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  const std::wstring service = std::to_wstring(port);
  int rc = ::GetAddrInfoExW(host.c_str(), service.c_str(), NS_ALL, nullptr, &hints, &lookup->found,
                            nullptr, &lookup->done, nullptr, &lookup->cancel);
  if (rc == WSA_IO_PENDING) {
    if (::WaitForSingleObject(lookup->event.get(), ms_left(deadline - CANCEL_GRACE)) !=
        WAIT_OBJECT_0) {
      ::GetAddrInfoExCancel(&lookup->cancel);
      if (::WaitForSingleObject(lookup->event.get(), DWORD(CANCEL_GRACE.count())) !=
          WAIT_OBJECT_0) {
        static_cast<void>(lookup.release());
        return {};
      }
    }
    rc = ::GetAddrInfoExOverlappedResult(&lookup->done);
  }
  std::vector<Address> out;
  if (rc != NO_ERROR) return out;
  // MinGW's ADDRINFOEXW spells the tag of its ai_next differently: the same record.
  for (auto* a = lookup->found; a; a = reinterpret_cast<ADDRINFOEXW*>(a->ai_next)) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address address;
    std::memcpy(&address.raw, a->ai_addr, a->ai_addrlen);
    address.size = int(a->ai_addrlen);
    out.push_back(address);
  }
  return out;
}

std::vector<Address> resolve(std::string_view host, std::uint16_t port,
                             Clock::time_point deadline) {
  const std::wstring name = widen(host);
  if (const std::optional<Address> a = literal(name, port)) return {*a};
  return look_up(name, port, deadline);
}

// The reply that `accept` takes, from a socket connected to the server: the system passes
// on datagrams from that address only.
std::optional<UdpReply> exchange(const Address& to, std::string_view request,
                                 Clock::time_point deadline,
                                 const std::function<bool(std::string_view)>& accept) {
  const UniqueSocket s(::WSASocketW(to.raw.ss_family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                    WSA_FLAG_NO_HANDLE_INHERIT));
  if (!s || ::connect(s.get(), reinterpret_cast<const sockaddr*>(&to.raw), to.size) != 0)
    return std::nullopt;
  const Clock::time_point sent = Clock::now();
  if (::send(s.get(), request.data(), int(request.size()), 0) != int(request.size()))
    return std::nullopt;
  char buf[2048];
  for (;;) {
    WSAPOLLFD p{s.get(), POLLRDNORM, 0};
    if (::WSAPoll(&p, 1, INT(ms_left(deadline))) <= 0) return std::nullopt;
    const int n = ::recv(s.get(), buf, sizeof buf, 0);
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
  const Winsock winsock;
  if (!winsock) return std::nullopt;
  for (const Address& to : resolve(host, port, deadline)) {
    if (ms_left(deadline) == 0) break;
    if (std::optional<UdpReply> reply = exchange(to, request, deadline, accept)) return reply;
  }
  return std::nullopt;
}

}  // namespace pl::os
