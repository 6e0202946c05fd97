// A scripted HTTP server on 127.0.0.1 (an ephemeral port) for tests: canned
// answers per method and path, handlers of one's own, and a log of every request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vl::testsupport {

struct LoggedRequest {
  std::string method;
  std::string path;    // decoded, without the query
  std::string target;  // the request target exactly as sent
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int remotePort = 0;

  // The first value of that header (name compared ignoring case), or nullopt.
  std::optional<std::string> header(const std::string& name) const;
};

struct FakeResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Waits this long before answering (cut short when the server stops).
  std::chrono::milliseconds delay{0};
  // Announces the whole body but sends only this many bytes, then closes.
  std::optional<size_t> closeAfterBytes;
};

// A server's certificate and private key, as PEM files.
struct TLSIdentity {
  std::string certFile;
  std::string keyFile;
};

class FakeServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeServer();
  // Serves HTTPS with `identity`.
  explicit FakeServer(const TLSIdentity& identity);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" ("https://" when serving TLS)
  std::string url() const;

  // Answers for `method` and `path` (without query), one per request in order;
  // the last one repeats. Unscripted requests get 404.
  void on(const std::string& method, const std::string& path, std::vector<FakeResponse> responses);
  void on(const std::string& method, const std::string& path, FakeResponse response);
  void onHandler(const std::string& method, const std::string& path, Handler handler);

  std::vector<LoggedRequest> requests() const;
  size_t count(const std::string& method, const std::string& path) const;
  // Distinct client ports among the logged requests: the TCP connections used.
  size_t connectionsUsed() const;
  void clearLog();

  // A port on 127.0.0.1 where nothing listens (connections are refused).
  static int unusedPort();

 private:
  struct Route {
    std::vector<FakeResponse> responses;
    size_t next = 0;
    Handler handler;
  };

  FakeServer(std::unique_ptr<httplib::Server> server, std::string scheme);
  void dispatch(const httplib::Request& req, httplib::Response& res);
  void answer(const FakeResponse& r, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<LoggedRequest> log_;
};

}  // namespace vl::testsupport
