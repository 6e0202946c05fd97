#include "cli/deliver.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cli/root.h"
#include "cli/streams.h"
#include "client/curl_loader.h"
#include "cliutil/env.h"
#include "cliutil/private_file.h"
#include "text/quote.h"

namespace vl::cli {
namespace {

// ---- File ----

std::string parentDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Error writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cliutil::sysError("write", path, errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

// Writes `data` to a new temporary file beside `path`, created exclusively with
// mode 0600 under a name no one else can have chosen; gives that file's path.
Result<std::string> writeTemp(const std::string& path, std::string_view data) {
  std::string base = path.substr(path.rfind('/') + 1);
  std::string name = fmt::format("{}/.{}.XXXXXX.tmp", parentDir(path), base);
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return cliutil::sysError("open", name, errno);
  Error err = writeAll(fd, data, name);
  if (::close(fd) != 0 && !err) err = cliutil::sysError("close", name, errno);
  if (err) {
    ::unlink(name.c_str());
    return err;
  }
  return name;
}

// ---- Webhook ----

constexpr std::string_view kWebhookUserAgent = "velmora-il-cli/deliver";

struct statusPhrase {
  long code;
  std::string_view text;
};

// Reason phrases for answers whose status line carries none (HTTP/2).
constexpr std::array<statusPhrase, 40> kErrorPhrases = {{
    {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
    {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"}, {418, "I'm a teapot"}, {421, "Misdirected Request"},
    {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"}, {425, "Too Early"},
    {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
    {510, "Not Extended"}, {511, "Network Authentication Required"},
}};

// "404 Not Found": the final status line's code and reason phrase.
std::string statusText(long code, std::string_view statusLine) {
  std::string_view rest = statusLine.substr(std::min(statusLine.find(' '), statusLine.size()));
  while (!rest.empty() && (rest.front() == ' ')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) rest.remove_suffix(1);
  if (rest.find(' ') != std::string_view::npos) return std::string(rest);
  for (const statusPhrase& p : kErrorPhrases) {
    if (p.code == code) return fmt::format("{} {}", code, p.text);
  }
  return std::to_string(code);
}

struct webhookExchange {
  std::string statusLine;
  bool bodyArrived = false;
};

size_t onWebhookHeader(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  auto* ex = static_cast<webhookExchange*>(user);
  // Each response of a redirect chain (and each interim answer) starts anew.
  if (line.starts_with("HTTP/")) ex->statusLine = std::string(line);
  return size * count;
}

// The answer's body is never read: the first bytes of it end the exchange.
size_t onWebhookBody(char*, size_t, size_t, void* user) {
  static_cast<webhookExchange*>(user)->bodyArrived = true;
  return 0;
}

bool hasControlCharacter(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Loopback is never proxied; the user's own exclusions still apply.
std::string noProxyList() {
  std::string list = cliutil::getEnv("NO_PROXY").value_or(cliutil::getEnv("no_proxy").value_or(""));
  if (!list.empty()) list += ",";
  return list + "localhost,127.0.0.1,::1";
}

class curlHandle {
 public:
  curlHandle(const client::CurlApi* api) : api_(api), h_(api->easy_init()) {}
  ~curlHandle() {
    if (headers_) api_->slist_free_all(headers_);
    if (h_) api_->easy_cleanup(h_);
  }
  curlHandle(const curlHandle&) = delete;
  curlHandle& operator=(const curlHandle&) = delete;
  CURL* get() const { return h_; }
  void addHeader(const std::string& line) { headers_ = api_->slist_append(headers_, line.c_str()); }
  curl_slist* headers() const { return headers_; }

 private:
  const client::CurlApi* api_;
  CURL* h_;
  curl_slist* headers_ = nullptr;
};

Error postWebhook(const client::CurlApi* api, const std::string& url, std::string_view data, bool newlineDelimited,
                  std::chrono::milliseconds timeout) {
  curlHandle h(api);
  if (!h.get()) return Error::make("posting to webhook: cannot create an HTTP handle");
  h.addHeader(fmt::format("Content-Type: {}", newlineDelimited ? "application/x-ndjson" : "application/json"));
  h.addHeader(fmt::format("User-Agent: {}", kWebhookUserAgent));
  h.addHeader("Accept:");
  h.addHeader("Expect:");
  const std::string noProxy = noProxyList();
  webhookExchange ex;
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = h.get();
  api->easy_setopt(c, CURLOPT_URL, url.c_str());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
  api->easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  api->easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  api->easy_setopt(c, CURLOPT_HTTPHEADER, h.headers());
  api->easy_setopt(c, CURLOPT_POST, 1L);
  api->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
  api->easy_setopt(c, CURLOPT_POSTFIELDS, data.data());
  api->easy_setopt(c, CURLOPT_HEADERFUNCTION, &onWebhookHeader);
  api->easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, &onWebhookBody);
  api->easy_setopt(c, CURLOPT_WRITEDATA, &ex);

  const CURLcode rc = api->easy_perform(c);
  if (rc == CURLE_URL_MALFORMAT) {
    return Error::make(fmt::format("building webhook request: parse {}: {}", text::quote(url), errbuf));
  }
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && ex.bodyArrived)) {
    const char* detail = errbuf[0] ? errbuf : api->easy_strerror(rc);
    return Error::make(fmt::format("posting to webhook: Post {}: {}", text::quote(url), detail));
  }
  long code = 0;
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 400) return Error::make(fmt::format("webhook returned {}", statusText(code, ex.statusLine)));
  return Error();
}

}  // namespace

Result<DeliverSink> ParseDeliverSink(std::string_view spec) {
  if (spec.empty() || spec == "stdout") return DeliverSink{"stdout", ""};
  size_t colon = spec.find(':');
  if (colon == std::string_view::npos) {
    return Error::make(fmt::format(
        "unknown --deliver sink {}: expected scheme:target (supported: stdout, file:<path>, webhook:<url>)",
        text::quote(spec)));
  }
  std::string scheme(spec.substr(0, colon));
  std::string target(spec.substr(colon + 1));
  if (scheme == "file") {
    if (target.empty()) return Error::make("--deliver file:<path> requires a path");
    return DeliverSink{scheme, target};
  }
  if (scheme == "webhook") {
    if (!target.starts_with("http://") && !target.starts_with("https://")) {
      return Error::make(fmt::format("--deliver webhook:<url> requires an http:// or https:// URL, got {}",
                                     text::quote(target)));
    }
    return DeliverSink{scheme, target};
  }
  return Error::make(
      fmt::format("unknown --deliver scheme {} (supported: stdout, file, webhook)", text::quote(scheme)));
}

Error Deliver(std::string_view scheme, std::string_view target, std::string_view data, bool newlineDelimited) {
  if (scheme == "file") return deliverFile(std::string(target), data);
  if (scheme == "webhook") return deliverWebhook(std::string(target), data, newlineDelimited);
  if (scheme == "stdout" || scheme.empty()) return Error();
  return Error::make(fmt::format("unsupported deliver sink {}", text::quote(scheme)));
}

Error deliverFile(const std::string& path, std::string_view data) {
  const std::string dir = parentDir(path);
  if (dir != ".") {
    if (Error err = cliutil::makeDirs(dir, 0700)) return Error::context("creating deliver dir", err);
  }
  Result<std::string> temp = writeTemp(path, data);
  if (!temp) return Error::context("writing deliver tmp", temp.error());
  if (::rename(temp->c_str(), path.c_str()) != 0) {
    Error err = cliutil::sysError("rename", *temp + " " + path, errno);
    ::unlink(temp->c_str());
    return Error::context("replacing deliver file", err);
  }
  return Error();
}

Error deliverWebhook(const std::string& url, std::string_view data, bool newlineDelimited,
                     std::chrono::milliseconds timeout) {
  if (hasControlCharacter(url)) {
    return Error::make(fmt::format("building webhook request: parse {}: net/url: invalid control character in URL",
                                   text::quote(url)));
  }
  auto api = client::loadCurl();
  if (!api) return Error::context("posting to webhook", api.error());
  return postWebhook(*api, url, data, newlineDelimited, timeout);
}

// ---- The tee ----

deliverTee::deliverTee(std::ostream& shown) : stream_(&buf_) { buf_.shown = &shown; }

deliverTee::teeBuf::int_type deliverTee::teeBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  char c = traits_type::to_char_type(ch);
  return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize deliverTee::teeBuf::xsputn(const char* s, std::streamsize n) {
  shown->write(s, n);
  captured.append(s, static_cast<size_t>(n));
  return n;
}

int deliverTee::teeBuf::sync() {
  shown->flush();
  return shown->good() ? 0 : -1;
}

Error setUpDelivery(cmdline::Command& cmd, rootFlags& flags) {
  if (flags.deliverSpec.empty()) return Error();
  Result<DeliverSink> sink = ParseDeliverSink(flags.deliverSpec);
  if (!sink) return sink.error();
  flags.deliverSink = *sink;
  if (sink->Scheme.empty() || sink->Scheme == "stdout") return Error();
  // The command's writer is the process's standard output here (the root sets it).
  flags.deliverBuf = std::make_shared<deliverTee>(cmd.out());
  cmd.setOut(&flags.deliverBuf->stream());
  return Error();
}

Error deliverCapturedOutput(const rootFlags& flags, std::ostream& warnings) {
  if (!flags.deliverBuf) return Error();
  const DeliverSink& sink = flags.deliverSink;
  Error err = Deliver(sink.Scheme, sink.Target, flags.deliverBuf->captured(), flags.compact);
  if (err) warnings << fmt::format("warning: deliver to {}:{} failed: {}\n", sink.Scheme, sink.Target, err.message());
  return err;
}

Error executeAndDeliver(cmdline::Command& root, rootFlags& flags, const cmdline::Args& args, std::ostream& warnings) {
  Error err = executeCommandLine(root, args);
  if (err) return err;
  // Output that did not reach its reader is no success, and is not delivered either.
  if (Error unwritten = outputError(root.out())) {
    root.err() << "Error: " << unwritten.message() << '\n';
    return unwritten;
  }
  return deliverCapturedOutput(flags, warnings);
}

}  // namespace vl::cli
