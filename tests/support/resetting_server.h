// An HTTP/1.1 server on 127.0.0.1 that answers the first request of each
// connection and keeps the connection open, then reads the next request on it
// in full and resets (or closes, or falls silent on) the connection instead of
// answering: what a load balancer that drops kept-alive connections does to a
// client that reuses one. A client that sends a request again on its own shows up
// as the same request twice. It stands in for a proxy too: a CONNECT is a request
// whose path is the target's host and port.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vl::testsupport {

struct RawRequest {
  std::string method;
  std::string path;  // without the query
  std::string head;  // the request line and headers as they arrived
  std::string body;
  int connection = 0;    // 1 for the first connection accepted, and so on
  bool dropped = false;  // read in full, then the connection was dropped unanswered
};

// How a connection is dropped: a reset (RST), an orderly close (FIN), or silence
// (no answer, the connection held open until the client closes it or the server stops).
enum class Drop { Reset, Close, Silence };

class ResettingServer {
 public:
  explicit ResettingServer(Drop drop = Drop::Reset);
  ~ResettingServer();
  ResettingServer(const ResettingServer&) = delete;
  ResettingServer& operator=(const ResettingServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  // The answer to `method` `path` (without query) when it is a connection's first
  // request, its status line ending in `reason` byte for byte; unscripted requests get 404.
  void on(const std::string& method, const std::string& path, int status, std::string body,
          std::string reason = "Answer");
  // Requests for `method` `path` are dropped even as a connection's first.
  void drop(const std::string& method, const std::string& path);

  std::vector<RawRequest> requests() const;
  // Requests read for `method` and `path`, answered or reset.
  size_t count(const std::string& method, const std::string& path) const;

 private:
  void acceptLoop();
  void serve(int fd, int connection);
  struct Answer {
    int status;
    std::string reason;
    std::string body;
  };
  Answer answerFor(const RawRequest& request) const;
  bool dropsAtOnce(const RawRequest& request) const;

  Drop drop_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::thread> connections_;
  std::vector<int> openFds_;
  std::map<std::pair<std::string, std::string>, Answer> answers_;
  std::set<std::pair<std::string, std::string>> dropsAtOnce_;
  std::vector<RawRequest> log_;
};

}  // namespace vl::testsupport
