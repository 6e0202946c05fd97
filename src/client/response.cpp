// Shaping of answers: path checks, content types, guard prefixes and the
// envelopes the client makes in place of an answer.
#include <fmt/core.h>

#include "client/client.h"
#include "client/encoding.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/trim.h"

namespace vl::client {
namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

bool isParamName(std::string_view s) {
  if (s.empty() || !isNameStart(s[0])) return false;
  for (char c : s) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// The body and the ids in the path are the service's text: in a message they reach
// terminals (error lines, warnings, failure lists), so their controls and line
// breaks are shown escaped. The message is also a member of JSON output (sync's
// error events, the failure lists of bulk changes), whose bytes the bidirectional
// controls and separators keep: the lines for people escape those as they show it.
std::string APIError::message() const {
  return text::escapeControls(rawMessage(), text::LineBreaks::escaped, text::BidiAndSeparators::kept);
}

std::string APIError::rawMessage() const {
  return fmt::format("{} {} returned HTTP {}: {}", Method, Path, StatusCode, Body);
}

Error rejectUnresolvedPathParams(std::string_view path) {
  for (size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open)) {
    const size_t close = path.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = path.substr(open + 1, close - open - 1);
    if (isParamName(name)) return Error::make(fmt::format("unresolved path parameter {{{}}}", name));
    open = close + 1;
  }
  return Error();
}

bool isBinaryResponseContentType(std::string_view contentType) {
  std::string t = text::asciiLower(text::trimASCIISpace(contentType));
  if (const size_t semi = t.find(';'); semi != std::string::npos)
    t = text::asciiLower(text::trimASCIISpace(t.substr(0, semi)));
  if (t.empty()) return false;
  for (std::string_view textual :
       {"application/json", "text/json", "*/*", "application/xml", "application/xhtml+xml", "application/javascript",
        "application/ecmascript", "application/x-www-form-urlencoded", "application/graphql"}) {
    if (t == textual) return false;
  }
  return !(t.rfind("text/", 0) == 0 || endsWith(t, "+json") || endsWith(t, "+xml"));
}

std::string sanitizeJSONResponse(std::string body) {
  std::string_view rest = body;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  for (std::string_view guard : {")]}'\n", ")]}'", "{}&&", "for(;;);", "while(1);"}) {
    if (rest.substr(0, guard.size()) != guard) continue;
    rest.remove_prefix(guard.size());
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r' || rest[0] == '\n')) {
      rest.remove_prefix(1);
    }
    break;
  }
  // In place: a large answer is not held twice.
  body.erase(0, body.size() - rest.size());
  return body;
}

std::string binaryResponseEnvelope(std::string_view contentType, std::string_view body) {
  return fmt::format(R"({{"_il_binary":true,"content_type":{},"encoding":"base64","bytes":{},"data":"{}"}})",
                     json::quote(contentType), body.size(), base64Encode(body));
}

std::string verifyEnvelope(std::string_view method, std::string_view path) {
  return fmt::format(
      R"({{"__il_verify_synthetic__":true,"method":{},"path":{},"reason":"verify_short_circuit","status":"noop"}})",
      json::quote(method), json::quote(path));
}

}  // namespace vl::client
