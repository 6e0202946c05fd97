/*
 * Records free-text feedback as one compact JSON line appended to feedback.jsonl in the CLI data
 * directory, and can list the most recent entries. The record path gathers text, trims it, cuts it
 * to kFeedbackMaxBytes, appends it locally and then may POST it. The local write must succeed
 * first, while a failed POST is only a warning. The list path streams the ledger through readLog
 * into latestEntries. Each line is decoded by decodeFeedbackLine, which silently skips malformed
 * lines, so the encoder and decoder must agree on member names.
 */
#include "commands/account/feedback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <ostream>

#include <fmt/format.h>

#include "cli/group.h"
#include "cli/http_post.h"
#include "cli/output.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cliutil/env.h"
#include "cliutil/paths.h"
#include "cliutil/private_file.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/timestamp.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace vl::commands::account {
namespace {

using cmdline::Args;
using cmdline::Command;

constexpr std::string_view kFeedbackLong =
    "Feedback is captured locally first in the CLI data directory's feedback.jsonl.\n"
    "When `VELMORA_FEEDBACK_ENDPOINT` is set and either --send is\n"
    "passed or `VELMORA_FEEDBACK_AUTO_SEND=true`, the entry is\n"
    "POSTed as JSON after the local write.\n\n"
    "Write what surprised you or tripped you up, not a bug report. The\n"
    "loop is: agent notices friction -> one invocation -> captured -> the\n"
    "maintainer sees it.";

// Arguments are joined with single spaces, and stdin is read in full. The result is trimmed, and
// text that is empty after trimming is an error.
Result<std::string> feedbackText(const Args& args, bool fromStdin) {
  std::string text;
  if (fromStdin) {
    Result<std::string> input = cli::readAllStdin();
    if (!input) return input.error();
    text = *input;
  } else {
    text = fmt::format("{}", fmt::join(args, " "));
  }
  text = std::string(text::trimSpace(text));
  if (text.empty()) return Error::make("feedback text is empty (pass arguments or --stdin)");
  return text;
}

// A log whose last line was cut short would swallow the next entry into it.
bool endsInsideALine(int fd) {
  // Returns false for an empty file or one that cannot be stat'ed. pread reads the last byte
  // without moving the file offset.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size == 0) return false;
  char last = '\n';
  return ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

// `endpoint` appears only after a successful send and `error` only after a failed one. When no
// POST was attempted, the record holds just sent:false.
json::Value upstreamRecord(const Error& postError, bool sent, const std::string& endpoint) {
  json::Value record = json::Value::object();
  if (sent) record.set("endpoint", json::Value::string(endpoint));
  if (postError) record.set("error", json::Value::string(postError.message()));
  record.set("sent", json::Value::boolean(sent));
  return record;
}

Error runFeedback(Command& cmd, const cli::rootFlags& flags, const Args& args, bool fromStdin, bool send) {
  Result<std::string> text = feedbackText(args, fromStdin);
  if (!text) return text.error();
  // The cut lands on a character boundary, so no partial UTF-8 sequence is stored. `truncated`
  // compares byte sizes.
  const std::string_view kept = text::cutAtCharBoundary(*text, kFeedbackMaxBytes);
  const bool truncated = kept.size() < text->size();
  FeedbackEntry entry{std::string(kept), "velmora-il-cli", std::string(cli::kVersion),
                      flags.env.get("AGENT_ID").value_or(""),
                      text::formatRFC3339Nano(std::chrono::system_clock::now())};
  // A failed local write aborts before any upstream attempt.
  if (Error err = appendFeedback(flags.env, entry)) return err;

  const std::string endpoint = feedbackEndpoint(flags.env);
  Error postError;
  bool sent = false;
  // A POST happens only with a non-empty endpoint and either --send or auto-send enabled.
  if (!endpoint.empty() && (send || feedbackAutoSend(flags.env))) {
    postError = postFeedback(flags.env, entry, endpoint);
    if (postError) {
      // The message may carry the server's answer, so its control characters are escaped.
      cmd.err() << fmt::format("warning: feedback upstream POST failed: {}\n",
                               text::escapeControls(postError.message()));
    }
    sent = !postError;
  }
  if (flags.asJSON) {
    json::Value answer = json::Value::object();
    answer.set("entry", entry.toJSON());
    // recorded is always true here because the append has already succeeded.
    answer.set("recorded", json::Value::boolean(true));
    answer.set("truncated", json::Value::boolean(truncated));
    answer.set("upstream", upstreamRecord(postError, sent, endpoint));
    return cli::printJSONFiltered(cmd.out(), answer, flags);
  }
  // The count reported is the text's size in bytes.
  cmd.out() << fmt::format("feedback recorded locally ({} chars{})\n", entry.Text.size(),
                           truncated ? ", truncated" : "");
  if (sent) cmd.out() << fmt::format("upstream POST: {}\n", endpoint);
  return Error();
}

// Reads the log line by line, keeping only the latest `limit` entries (all when
// limit <= 0), so memory stays flat however long the log grows.
class latestEntries {
 public:
  explicit latestEntries(int64_t limit) : limit_(limit) {}

  void addLine(std::string_view line) {
    std::optional<FeedbackEntry> entry = decodeFeedbackLine(line);
    if (!entry) return;
    entries_.push_back(std::move(*entry));
    // With a positive limit only the newest entries survive. For example, limit 2 over lines A, B,
    // C keeps B and C.
    if (limit_ > 0 && static_cast<int64_t>(entries_.size()) > limit_) entries_.pop_front();
  }

  json::Value toJSON() const {
    json::Value list = json::Value::array();
    for (const FeedbackEntry& e : entries_) list.push(e.toJSON());
    return list;
  }

 private:
  int64_t limit_;
  std::deque<FeedbackEntry> entries_;
};

// Feeds every line of the file to `entries`; false when there is no file.
Result<bool> readLog(const std::string& path, latestEntries& entries) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    return cliutil::sysError("open", path, errno);
  }
  std::string pending;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err = cliutil::sysError("read", path, errno);
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    for (size_t nl = chunk.find('\n'); nl != std::string_view::npos; nl = chunk.find('\n')) {
      pending.append(chunk.substr(0, nl));
      entries.addLine(pending);
      pending.clear();
      chunk.remove_prefix(nl + 1);
    }
    pending.append(chunk);
  }
  ::close(fd);
  // Delivers a final line that has no trailing newline. An empty remainder is discarded by
  // decodeFeedbackLine.
  entries.addLine(pending);
  return true;
}

// When there is no ledger, text mode prints nothing and JSON mode prints an empty list. Resolving
// the path creates the data directory even for listing.
Error runList(Command& cmd, const cli::rootFlags& flags, int64_t limit) {
  Result<std::string> path = feedbackFilePath(flags.env);
  if (!path) return path.error();
  latestEntries entries(limit);
  Result<bool> found = readLog(*path, entries);
  if (!found) return found.error();
  if (!*found && !flags.asJSON) return Error();
  return cli::printJSONFiltered(cmd.out(), entries.toJSON(), flags);
}

// A string member of the line: absent and null read as empty, anything else fails.
bool readString(const json::Value& obj, std::string_view key, std::string& into) {
  const json::Value* v = obj.find(key);
  if (!v || v->isNull()) return true;
  if (!v->isString()) return false;
  into = v->asString();
  return true;
}

}  // namespace

json::Value FeedbackEntry::toJSON() const {
  json::Value out = json::Value::object();
  out.set("text", json::Value::string(Text));
  out.set("cli", json::Value::string(CLI));
  out.set("version", json::Value::string(Version));
  // agent_id is omitted when empty, and decoding reads an absent agent_id back as empty.
  if (!AgentID.empty()) out.set("agent_id", json::Value::string(AgentID));
  out.set("timestamp", json::Value::string(Timestamp));
  return out;
}

// A line is rejected when it is not a JSON object, when any of the five members is neither a
// string nor null, or when a timestamp is present but not RFC 3339. Other members are ignored. For
// example, {"text":"hi"} decodes with empty fields and the zero-time timestamp.
std::optional<FeedbackEntry> decodeFeedbackLine(std::string_view line) {
  line = text::trimSpace(line);
  if (line.empty()) return std::nullopt;
  Result<json::Value> v = json::parse(line);
  if (!v || !v->isObject()) return std::nullopt;
  FeedbackEntry e;
  std::string timestamp;
  if (!readString(*v, "text", e.Text) || !readString(*v, "cli", e.CLI) || !readString(*v, "version", e.Version) ||
      !readString(*v, "agent_id", e.AgentID) || !readString(*v, "timestamp", timestamp)) {
    return std::nullopt;
  }
  if (timestamp.empty()) {
    e.Timestamp = "0001-01-01T00:00:00Z";
  } else if (text::parseRFC3339(timestamp)) {
    e.Timestamp = std::move(timestamp);
  } else {
    return std::nullopt;
  }
  return e;
}

Result<std::string> feedbackFilePath(const cliutil::Env& env) {
  Result<std::string> dir = cliutil::DataDir(env);
  if (!dir) return dir.error();
  // The directory is created with mode 0700 when missing.
  if (Error err = cliutil::makeDirs(*dir, 0700)) return Error::context("creating feedback data dir", err);
  return cliutil::joinPath(*dir, "feedback.jsonl");
}

bool feedbackAutoSend(const cliutil::Env& env) {
  // Trimmed and compared case-insensitively, so " TRUE " enables auto-send while "on" does not.
  const std::string value = text::asciiLower(text::trimSpace(env.get("VELMORA_FEEDBACK_AUTO_SEND").value_or("")));
  return value == "1" || value == "true" || value == "yes";
}

std::string feedbackEndpoint(const cliutil::Env& env) { return env.get("VELMORA_FEEDBACK_ENDPOINT").value_or(""); }

bool FeedbackEndpointConfigured(const cliutil::Env& env) { return !feedbackEndpoint(env).empty(); }

Error appendFeedback(const cliutil::Env& env, const FeedbackEntry& entry) {
  Result<std::string> path = feedbackFilePath(env);
  if (!path) return path.error();
  // O_RDWR rather than write-only lets endsInsideALine read the last byte. The file is created
  // with mode 0600.
  int fd = ::open(path->c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error::context("opening feedback ledger", cliutil::sysError("open", *path, errno));
  // One write per entry, so entries of processes appending together never interleave.
  std::string line = json::write(entry.toJSON(), {.indent = false, .sortKeys = false}) + "\n";
  // A leading newline closes a previous line that was cut short.
  if (endsInsideALine(fd)) line.insert(0, "\n");
  Error err = cliutil::writeAll(fd, line, *path);
  // A close failure is reported only when the write itself succeeded.
  if (::close(fd) != 0 && !err) err = cliutil::sysError("close", *path, errno);
  if (err) return Error::context("writing feedback ledger", err);
  return Error();
}

Error postFeedback(const cliutil::Env& env, const FeedbackEntry& entry, std::string_view endpoint) {
  // The body is the same compact JSON as the ledger line, without the newline.
  const std::string body = json::write(entry.toJSON(), {.indent = false, .sortKeys = false});
  return cli::postToUserURL(env, {.url = endpoint,
                                  .body = body,
                                  .contentType = "application/json",
                                  .userAgent = "velmora-il-cli/feedback",
                                  .timeout = kFeedbackPostTimeout,
                                  .buildContext = "building feedback request",
                                  .sendContext = "posting feedback",
                                  .returned = "feedback endpoint returned {}"});
}

std::unique_ptr<Command> newFeedbackListCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("list", "List recent feedback entries");
  cmd->example =
      "  velmora-il-cli feedback list\n  velmora-il-cli feedback list --limit 5\n  velmora-il-cli feedback list --json";
  cli::markReadOnly(*cmd);
  // A limit of zero or below lists every entry.
  cmdline::Flag& limit = cmd->localFlags().intVar(nullptr, "limit", 20, "Maximum number of recent entries to return");
  // The lambda holds `flags` and the flag by reference, so both must outlive the command.
  cmd->run = [&flags, &limit](Command& c, const Args&) { return runList(c, flags, limit.intValue()); };
  return cmd;
}

std::unique_ptr<Command> newFeedbackCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("feedback [text]",
                                       "Record feedback about this CLI (local by default; upstream opt-in)");
  cmd->longText = std::string(kFeedbackLong);
  cmdline::FlagSet& fs = cmd->localFlags();
  cmdline::Flag& fromStdin = fs.boolVar(nullptr, "stdin", false, "Read feedback body from stdin rather than arguments");
  cmdline::Flag& send =
      fs.boolVar(nullptr, "send", false, "POST to the configured feedback endpoint in addition to local write");
  // The flag values are read when the command runs, after parsing.
  cmd->run = [&flags, &fromStdin, &send](Command& c, const Args& args) {
    return runFeedback(c, flags, args, fromStdin.boolValue(), send.boolValue());
  };
  cmd->addCommand(newFeedbackListCmd(flags));
  return cmd;
}

}  // namespace vl::commands::account
