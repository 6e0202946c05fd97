#include "cli/http_post.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "client/plain_post.h"
#include "text/quote.h"

namespace vl::cli {
namespace {

struct statusPhrase {
  long code;
  std::string_view text;
};

// Reason phrases for answers whose status line carries none (HTTP/2).
constexpr std::array<statusPhrase, 43> kRedirectAndErrorPhrases = {{
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

// "404 Not Found": the code and the answer's reason phrase, or the usual one. The
// phrase is the server's text and reaches terminals in warnings, so it shows escaped;
// it reaches feedback's JSON record too, which keeps the bidirectional controls and
// separators as they came (the warnings escape those).
std::string statusText(long code, std::string_view reason) {
  if (!reason.empty()) {
    return fmt::format("{} {}", code,
                       text::escapeControls(reason, text::LineBreaks::escaped, text::BidiAndSeparators::kept));
  }
  for (const statusPhrase& p : kRedirectAndErrorPhrases) {
    if (p.code == code) return fmt::format("{} {}", code, p.text);
  }
  return std::to_string(code);
}

bool hasControlCharacter(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// Following these would resend the POST as a GET without its body.
bool dropsTheBody(long status) { return status == 301 || status == 302 || status == 303; }

}  // namespace

Error postToUserURL(const cliutil::Env& env, const userPost& post) {
  const std::string url(post.url);
  if (hasControlCharacter(url)) {
    return Error::make(
        fmt::format("{}: parse {}: net/url: invalid control character in URL", post.buildContext, text::quote(url)));
  }
  client::HeaderList headers = {
      {"Content-Type", std::string(post.contentType)},
      {"User-Agent", std::string(post.userAgent)},
  };
  auto reply = client::plainPost(env, url, post.body, std::move(headers), post.timeout);
  if (!reply) {
    const auto* failure = reply.error().as<client::TransportError>();
    const std::string step = failure && failure->invalidRequest ? fmt::format("{}: parse", post.buildContext)
                                                                : fmt::format("{}: Post", post.sendContext);
    return Error::wrap(fmt::format("{} {}: {}", step, text::quote(url), reply.error().message()), reply.error());
  }
  const auto returned = [&] {
    return fmt::format(fmt::runtime(post.returned), statusText(reply->status, reply->reason));
  };
  if (dropsTheBody(reply->status)) return Error::make(returned() + ", a redirect that would drop the POST body");
  if (reply->status >= 400) return Error::make(returned());
  return Error();
}

}  // namespace vl::cli
