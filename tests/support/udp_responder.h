// A UDP server on 127.0.0.1 for the tests of the questions to a time server: every datagram
// that comes in goes to `answer`, and what it returns is sent back to the asker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pl::test {

struct UdpSend {
  std::string bytes;
  bool from_elsewhere = false;  // from another port than the one asked
};

class UdpResponder {
 public:
  using Answer = std::function<std::vector<UdpSend>(std::string_view request)>;
  explicit UdpResponder(Answer answer);
  ~UdpResponder();
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;

  std::uint16_t port() const { return port_; }
  int requests() const { return requests_; }

 private:
  void serve();

  Answer answer_;
  std::uintptr_t socket_, other_;  // the port asked, and another
  std::uint16_t port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace pl::test
