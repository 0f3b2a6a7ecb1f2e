// A TCP relay on loopback that holds every chunk of bytes for a fixed delay in each direction
// before passing it on: a network link of known latency between a client and a local server,
// without root rights. Each connection accepted on the relay's port is joined to a new
// connection to the target port; the relay serves until the process ends.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ctb::bench {

class DelayRelay {
 public:
  // Listens on an ephemeral loopback port for connections to relay to `targetPort`.
  DelayRelay(int targetPort, std::chrono::microseconds delay) : target_(targetPort), delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Accept(); }).detach();
  }
  // The port to connect to; 0 when the relay could not listen.
  int Port() const { return port_; }

 private:
  // Bytes read from one side, each chunk due at the other side after the delay.
  struct Direction {
    int from = -1, to = -1;
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> chunks;
    bool ended = false;
  };

  static sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }
  static void NoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  void Accept() {
    for (;;) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr = Loopback(target_);
      if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(client);
        if (server >= 0) ::close(server);
        continue;
      }
      NoDelay(client);
      NoDelay(server);
      Pump(client, server);
      Pump(server, client);
    }
  }

  // Two threads per direction: one reads and stamps, one waits for each chunk's time and writes.
  void Pump(int from, int to) {
    auto d = std::make_shared<Direction>();
    d->from = from;
    d->to = to;
    const auto delay = delay_;
    std::thread([d, delay] {
      char buf[65536];
      for (;;) {
        const ssize_t n = ::read(d->from, buf, sizeof buf);
        std::lock_guard<std::mutex> lock(d->m);
        if (n <= 0) {
          d->ended = true;
          d->cv.notify_one();
          return;
        }
        d->chunks.emplace_back(std::chrono::steady_clock::now() + delay, std::string(buf, static_cast<size_t>(n)));
        d->cv.notify_one();
      }
    }).detach();
    std::thread([d] {
      std::unique_lock<std::mutex> lock(d->m);
      for (;;) {
        d->cv.wait(lock, [&] { return d->ended || !d->chunks.empty(); });
        if (d->chunks.empty()) break;  // ended and nothing left
        auto [due, bytes] = std::move(d->chunks.front());
        d->chunks.pop_front();
        lock.unlock();
        std::this_thread::sleep_until(due);
        bool ok = true;
        for (size_t done = 0; ok && done < bytes.size();) {
          const ssize_t n = ::send(d->to, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
          ok = n > 0;
          if (ok) done += static_cast<size_t>(n);
        }
        lock.lock();
        if (!ok) break;
      }
      ::shutdown(d->to, SHUT_WR);
    }).detach();
  }

  int target_;
  std::chrono::microseconds delay_;
  int listener_ = -1;
  int port_ = 0;
};

}  // namespace ctb::bench
