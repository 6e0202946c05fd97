/*
 * A raw-socket HTTP/1.1 server for tests. The constructor binds a loopback listener on a port the
 * kernel picks and starts an accept thread, which starts one serving thread per connection. Each
 * serving thread parses requests off a per-connection buffer with readRequest and logs each one
 * under mu_. It answers a connection's first request unless that request is scripted to drop, and
 * drops every later one as drop_ says. mu_ guards the answers, drops, log and the lists of fds and
 * threads that the destructor needs.
 */
#include "support/resetting_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace vl::testsupport {
namespace {

// Reads until `buffer` holds `size` bytes; false when the peer or the server ends first.
bool fill(int fd, std::string& buffer, size_t size) {
  char chunk[4096];
  while (buffer.size() < size) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
  return true;
}

// One request off the front of `buffer`, reading more as needed; false at the end of the connection.
bool readRequest(int fd, std::string& buffer, RawRequest& out) {
  size_t end;
  while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
    // Asking for one byte more than the buffer holds makes each recv append whatever has arrived,
    // until the blank line shows up.
    if (!fill(fd, buffer, buffer.size() + 1)) return false;
  }
  out.head = buffer.substr(0, end);
  const std::string& head = out.head;
  const size_t sp1 = head.find(' ');
  const size_t sp2 = head.find(' ', sp1 + 1);
  out.method = head.substr(0, sp1);
  // For "GET /a?x=1 HTTP/1.1" the target is "/a?x=1" and the path is "/a"; a CONNECT target such
  // as "host:443" has no '?' and stays whole.
  const std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  out.path = target.substr(0, target.find('?'));
  size_t length = 0;
  // Starts after the request line, so only header lines are matched, each from line + 2, past its
  // CRLF. A later Content-Length overrides an earlier one, and with none the body is empty.
  for (size_t line = head.find("\r\n"); line != std::string::npos; line = head.find("\r\n", line + 2)) {
    constexpr std::string_view kLength = "content-length:";
    if (strncasecmp(head.c_str() + line + 2, kLength.data(), kLength.size()) == 0) {
      length = std::strtoul(head.c_str() + line + 2 + kLength.size(), nullptr, 10);
    }
  }
  const size_t bodyStart = end + 4;
  if (!fill(fd, buffer, bodyStart + length)) return false;
  out.body = buffer.substr(bodyStart, length);
  // Keeps the bytes of a pipelined next request at the front of the buffer for the next call.
  buffer.erase(0, bodyStart + length);
  return true;
}

void sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a reset peer into an error return instead of SIGPIPE; sendAll
    // then just stops.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Returns once the peer closes, or the server shuts the connection down.
void awaitEnd(int fd) {
  char chunk[4096];
  while (recv(fd, chunk, sizeof chunk, 0) > 0) {
  }
}

// Closing with a zero linger time sends RST instead of FIN.
void resetConnection(int fd) {
  const linger abort{1, 0};
  // Only sets the option; the close at the end of serve is what sends the RST.
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace

ResettingServer::ResettingServer(Drop drop) : drop_(drop) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays 0, so bind takes an ephemeral one and getsockname reads it back into addr.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("resetting server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ResettingServer::~ResettingServer() {
  stopping_ = true;
  // Shutting the listener makes the blocked accept fail, and stopping_ is set first so a
  // connection accepted meanwhile is closed unserved.
  shutdown(listenFd_, SHUT_RDWR);
  acceptor_.join();
  close(listenFd_);
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Shutting each open connection makes a blocked recv return, so every serving thread ends. The
    // threads are joined outside the lock because serve takes mu_ as it finishes.
    for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
}

std::string ResettingServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ResettingServer::on(const std::string& method, const std::string& path, int status, std::string body,
                         std::string reason) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_[{method, path}] = {status, std::move(reason), std::move(body)};
}

void ResettingServer::drop(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  dropsAtOnce_.insert({method, path});
}

std::vector<RawRequest> ResettingServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

size_t ResettingServer::count(const std::string& method, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<size_t>(std::count_if(log_.begin(), log_.end(),
                                           [&](const RawRequest& r) { return r.method == method && r.path == path; }));
}

void ResettingServer::acceptLoop() {
  // Numbers accepted sockets from 1; each RawRequest carries its connection's number.
  for (int connection = 1;; ++connection) {
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0 || stopping_) {
      if (fd >= 0) close(fd);
      return;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard<std::mutex> lock(mu_);
    openFds_.push_back(fd);
    connections_.emplace_back([this, fd, connection] { serve(fd, connection); });
  }
}

ResettingServer::Answer ResettingServer::answerFor(const RawRequest& request) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = answers_.find({request.method, request.path});
  return it == answers_.end() ? Answer{404, "Answer", R"({"error":"not found"})"} : it->second;
}

bool ResettingServer::dropsAtOnce(const RawRequest& request) const {
  std::lock_guard<std::mutex> lock(mu_);
  return dropsAtOnce_.count({request.method, request.path}) > 0;
}

void ResettingServer::serve(int fd, int connection) {
  std::string buffer;
  for (bool first = true;; first = false) {
    RawRequest request;
    request.connection = connection;
    if (!readRequest(fd, buffer, request)) break;
    // Only a connection's first request can be answered; every later one, and any first one listed
    // by drop(), is dropped.
    request.dropped = !first || dropsAtOnce(request);
    {
      std::lock_guard<std::mutex> lock(mu_);
      log_.push_back(request);
    }
    if (request.dropped) {
      if (drop_ == Drop::Reset) resetConnection(fd);
      // Drop::Close needs nothing here: the break leads to close, which sends FIN.
      if (drop_ == Drop::Silence) awaitEnd(fd);
      break;
    }
    const Answer answer = answerFor(request);
    sendAll(fd, "HTTP/1.1 " + std::to_string(answer.status) + " " + answer.reason +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer.body.size()) +
                    "\r\n\r\n" + answer.body);
  }
  // The fd leaves openFds_ under the lock before close, so the destructor never shuts down a
  // closed descriptor number.
  std::lock_guard<std::mutex> lock(mu_);
  std::erase(openFds_, fd);
  close(fd);
}

}  // namespace vl::testsupport
