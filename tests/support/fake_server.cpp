/*
 * Runs a cpp-httplib HTTP or HTTPS server on a loopback port in a background thread, answering
 * from routes that tests register. Each request is logged under the mutex, then matched by exact
 * method and path to either a handler or a list of canned responses served in turn. Tests read the
 * log afterwards to count requests and connections. The destructor wakes any delayed answers
 * before stopping the server, so shutdown does not wait out their delays.
 */
#include "support/fake_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <set>
#include <stdexcept>

namespace vl::testsupport {

// Header names compare case-insensitively and the first match wins.
std::optional<std::string> LoggedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return std::nullopt;
}

FakeServer::FakeServer() : FakeServer(std::make_unique<httplib::Server>(), "http") {}

FakeServer::FakeServer(const TLSIdentity& identity)
    : FakeServer(std::make_unique<httplib::SSLServer>(identity.certFile.c_str(), identity.keyFile.c_str()), "https") {}

// Both public constructors end here; an SSLServer whose certificate or key failed to load reports
// itself invalid, and construction throws.
FakeServer::FakeServer(std::unique_ptr<httplib::Server> server, std::string scheme)
    : server_(std::move(server)), scheme_(std::move(scheme)) {
  if (!server_->is_valid()) throw std::runtime_error("fake server: cannot load its certificate or key");
  // A very high keep-alive count keeps one connection open across many requests, so
  // connectionsUsed reflects how the client reuses connections.
  server_->set_keep_alive_max_count(1000000);
  server_->set_tcp_nodelay(true);  // else each answer waits out a delayed ACK
  // Bodies up to 64 MiB (64 << 20 bytes) are accepted.
  server_->set_payload_max_length(64u << 20);
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  const std::string all = "/[\\s\\S]*";  // a decoded path may hold a line break, which "." would not match
  server_->Get(all, handler);
  server_->Post(all, handler);
  server_->Put(all, handler);
  server_->Patch(all, handler);
  server_->Delete(all, handler);
  server_->Options(all, handler);
  // Binding before listening makes the port known at once, so url() is valid when the constructor
  // returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is lost on a server that has not started listening yet.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

FakeServer::~FakeServer() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under the mutex so that a delayed answer waiting on stopCv_ cannot miss the wakeup.
    stopping_ = true;
  }
  stopCv_.notify_all();
  // The thread is joined only after stop, since listen_after_bind returns once the server stops.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeServer::url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

void FakeServer::on(const std::string& method, const std::string& path, std::vector<FakeResponse> responses) {
  std::lock_guard<std::mutex> lock(mu_);
  // Registering the same method and path again replaces the route and restarts its responses from
  // the first.
  routes_[{method, path}] = Route{std::move(responses), 0, nullptr};
}

void FakeServer::on(const std::string& method, const std::string& path, FakeResponse response) {
  on(method, path, std::vector<FakeResponse>{std::move(response)});
}

void FakeServer::onHandler(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  // A handler route answers every request itself, and its response list stays empty.
  routes_[{method, path}] = Route{{}, 0, std::move(handler)};
}

std::vector<LoggedRequest> FakeServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return log_;
}

size_t FakeServer::connectionsUsed() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::set<int> ports;
  // Distinct client ports count distinct connections, because requests over one kept-alive
  // connection share a port.
  for (const auto& r : log_) ports.insert(r.remotePort);
  return ports.size();
}

size_t FakeServer::count(const std::string& method, const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  size_t n = 0;
  for (const auto& r : log_) n += r.method == method && r.path == path;
  return n;
}

void FakeServer::clearLog() {
  std::lock_guard<std::mutex> lock(mu_);
  log_.clear();
}

// Binding to port 0 lets the kernel pick a free loopback port; the socket is closed before
// returning, so the port is only likely to stay free.
int FakeServer::unusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

void FakeServer::dispatch(const httplib::Request& req, httplib::Response& res) {
  // Logged before the route lookup, so unmatched requests are recorded too.
  LoggedRequest entry{req.method, req.path, req.target, req.body, {}, req.remote_port};
  for (const auto& [k, v] : req.headers) {
    // The server adds these itself; they were not sent.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
    entry.headers.emplace_back(k, v);
  }
  Handler handler;
  std::optional<FakeResponse> canned;
  {
    std::lock_guard<std::mutex> lock(mu_);
    log_.push_back(std::move(entry));
    auto it = routes_.find({req.method, req.path});
    if (it != routes_.end()) {
      Route& route = it->second;
      if (route.handler) {
        // Copied under the lock and called after it is released, so a handler may call back into
        // the server without deadlock.
        handler = route.handler;
      } else if (!route.responses.empty()) {
        // Responses are served in order and the last one repeats: with two responses, requests get
        // the first, the second, then the second again.
        canned = route.responses[std::min(route.next, route.responses.size() - 1)];
        ++route.next;
      }
    }
  }
  if (handler) return handler(req, res);
  if (!canned) {
    // An unregistered method and path gets a 404 with a JSON body.
    res.status = 404;
    res.set_content(R"({"error":"not found"})", "application/json");
    return;
  }
  answer(*canned, res);
}

void FakeServer::answer(const FakeResponse& r, httplib::Response& res) {
  if (r.delay.count() > 0) {
    std::unique_lock<std::mutex> lock(mu_);
    // Waits out the delay, but wakes early once the destructor sets stopping_.
    stopCv_.wait_for(lock, r.delay, [this] { return stopping_; });
  }
  res.status = r.status;
  for (const auto& [k, v] : r.headers) res.set_header(k, v);
  if (!r.closeAfterBytes) {
    // With no content type the body is set raw, leaving Content-Type to the headers given.
    if (r.contentType.empty()) {
      res.body = r.body;
    } else {
      res.set_content(r.body, r.contentType);
    }
    return;
  }
  const std::string body = r.body;
  // cut never exceeds the body length; with closeAfterBytes 10 and a 100-byte body, only 10 bytes
  // go out.
  const size_t cut = std::min(*r.closeAfterBytes, body.size());
  // The full length is declared, so the client expects more bytes than it receives.
  res.set_content_provider(body.size(), r.contentType, [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
    if (offset < cut) sink.write(body.data() + offset, cut - offset);
    return offset < cut;  // then fail: the connection is closed mid-body
  });
}

}  // namespace vl::testsupport
