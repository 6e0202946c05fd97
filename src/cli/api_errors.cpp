/*
 * Maps a failed API call to a cliError with an exit code, chosen by the HTTP status found anywhere
 * in the error chain, and adds hints to the auth and not-found cases. An error that already
 * carries a cliError passes through unchanged. Under --idempotent a 409, and under
 * --ignore-missing a delete's 404, become no-op answers written to the process streams, so the
 * returned error is empty. Under --json a conflict also writes a one-line error envelope before
 * its error is returned, and the delete classifier falls back to the general one for every other
 * case.
 */
#include "cli/api_errors.h"

#include <fmt/core.h>

#include <ostream>

#include "cli/errors.h"
#include "cli/streams.h"
#include "client/client.h"
#include "client/placeholder.h"
#include "cliutil/text.h"
#include "json/json.h"
#include "text/quote.h"

namespace vl::cli {
namespace {

// The leading spaces indent these lines under the "hint:" line that precedes them.
constexpr std::string_view kSetOneOf =
    "      Set one of: export VELMORA_API_TOKEN=\"your-token-here\" or export VELMORA_BEARER_AUTH=\"your-token-here\"";
constexpr std::string_view kRunDoctor = "      Run 'velmora-il-cli doctor' to check auth status.";

// The status of the failed answer; 0 when the error holds none (a transport
// failure, or a message that merely names a status).
int statusOf(const Error& err) {
  // as() searches the chain outermost first, so an APIError that has been wrapped by context still
  // yields its status.
  const auto* api = err.as<client::APIError>();
  return api ? api->StatusCode : 0;
}

Error withHint(int code, const Error& err, std::string_view hint) {
  // The hint follows the original message on its own line, and wrapping keeps err in the chain so
  // that is() and as() still find what it held.
  return newCliError(code, Error::wrap(err.message() + "\n" + std::string(hint), err));
}

// The message with the service's part as the service wrote it, controls unescaped:
// the auth test and the redaction read its words and the white space between them.
std::string unescapedMessage(const Error& err, const client::APIError& api) {
  std::string message = err.message();
  const std::string shown = api.message();
  // Only the first occurrence of the displayed text is swapped for the raw text; when the
  // displayed text is absent from the message, the message is returned unchanged.
  if (const size_t at = message.find(shown); at != std::string::npos) {
    message.replace(at, shown.size(), api.rawMessage());
  }
  return message;
}

// Redacted first, then escaped: an escaped separator would hide a token from the redaction.
std::string authenticationHint(const std::string& message) {
  return fmt::format(
      "hint: the API rejected the request — this usually means auth is missing or invalid.\n{}\n{}\n"
      "      Response: {}",
      kSetOneOf, kRunDoctor, text::escapeControls(cliutil::SanitizeErrorBody(message)));
}

std::string tokenHint() { return fmt::format("hint: check your token.\n{}\n{}", kSetOneOf, kRunDoctor); }

std::string permissionHint() {
  return fmt::format(
      "hint: permission denied. Your credentials are valid but lack access to this resource.\n"
      "      Check that your credentials have the required permissions and match the API's expected auth scheme.\n"
      "{}\n{}",
      kSetOneOf, kRunDoctor);
}

constexpr std::string_view kNotFoundHint = "hint: resource not found. Run the 'list' command to see available items";

// A null flags pointer counts as text mode.
bool jsonMode(const rootFlags* flags) { return flags && flags->asJSON; }

}  // namespace

noopStreams processNoopStreams() { return noopStreams{processStdout(), processStderr()}; }

Error writeNoop(const rootFlags* flags, std::string_view reason, std::string_view text, noopStreams streams) {
  if (!jsonMode(flags)) {
    // In text mode the note goes to the error stream and its write is not checked, so the result
    // is always empty.
    streams.err << text << "\n" << std::flush;
    return Error();
  }
  streams.out << R"({"status":"noop","reason":)" << json::quote(reason) << "}\n" << std::flush;
  // The stream state is read after the flush, so a failed write to standard output becomes the
  // error returned instead of an empty one.
  if (!streams.out) return Error::make("writing to standard output failed");
  return Error();
}

void writeAPIErrorEnvelope(const rootFlags* flags, const Error& err, int code, noopStreams streams) {
  if (!jsonMode(flags)) return;
  streams.out << R"({"code":)" << code << R"(,"error":)" << json::quote(err.message()) << "}\n" << std::flush;
}

Error classifyAPIError(const Error& err, const rootFlags* flags, noopStreams streams) {
  // An error that was already classified keeps its own exit code rather than being wrapped a
  // second time.
  if (err.as<cliError>()) return err;
  const int status = statusOf(err);
  if (status == 409) {
    // Under --idempotent a conflict returns empty, or the write error when standard output fails.
    if (flags && flags->idempotent) return writeNoop(flags, "already_exists", "already exists (no-op)", streams);
    Error conflict = newCliError(exitAPI, err);
    writeAPIErrorEnvelope(flags, conflict, exitAPI, streams);
    return conflict;
  }
  // Checked after the conflict case, so a placeholder credential exits with the auth code and no
  // hint whatever status it came with, unless that status was 409.
  if (err.is(client::ErrAuthPlaceholderCredential())) return newCliError(exitAuth, err);
  // Only the service's wording tells an authentication failure among the 400s.
  if (status == 400) {
    // statusOf returns 400 only when an APIError was found in the chain, so this dereference
    // always has an object.
    const std::string said = unescapedMessage(err, *err.as<client::APIError>());
    if (cliutil::LooksLikeAuthError(said)) return withHint(exitAuth, err, authenticationHint(said));
  }
  if (status == 401) return withHint(exitAuth, err, tokenHint());
  if (status == 403) return withHint(exitAuth, err, permissionHint());
  if (status == 404) return withHint(exitNotFound, err, kNotFoundHint);
  if (status == 429) return newCliError(exitRateLimited, err);
  // Every other status, including 0 for a transport failure, exits with the general API code.
  return newCliError(exitAPI, err);
}

Error classifyAPIError(const Error& err, const rootFlags* flags) {
  return classifyAPIError(err, flags, processNoopStreams());
}

Error classifyDeleteError(const Error& err, const rootFlags* flags, noopStreams streams) {
  // For example, a 404 on a delete under --ignore-missing and --json writes
  // {"status":"noop","reason":"already_deleted"} and returns empty; an error that is already a
  // cliError is never turned into a no-op.
  if (flags && flags->ignoreMissing && !err.as<cliError>() && statusOf(err) == 404) {
    return writeNoop(flags, "already_deleted", "already deleted (no-op)", streams);
  }
  return classifyAPIError(err, flags, streams);
}

Error classifyDeleteError(const Error& err, const rootFlags* flags) {
  return classifyDeleteError(err, flags, processNoopStreams());
}

}  // namespace vl::cli
