/*
 * Imports a JSON Lines stream into the service: each object line becomes the body of its own POST
 * to "/" followed by the resource argument. runImport builds the client, opens the input through
 * inputFile, then pulls lines one at a time from a lineReader and lets readImportLine sort each
 * into skipped, invalid or record. Invalid lines and rejected POSTs only print a warning and count
 * as failed; a read error or an over-long line ends the run. The totals are printed last, as JSON
 * on standard output or as one line on standard error.
 */
#include "commands/sync/import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

#include <fmt/core.h>

#include "cli/client_factory.h"
#include "cli/output.h"
#include "cli/root.h"
#include "cliutil/private_file.h"
#include "text/quote.h"
#include "text/trim.h"
#include "text/utf8.h"

namespace vl::commands::sync {
namespace {

// Each fill grows the buffer by this much and reads at most this much, so the buffer never holds
// more than the line cap plus one chunk.
constexpr size_t kReadChunk = 64 * 1024;

constexpr std::string_view kImportLong =
    "Import data from a JSONL file by issuing POST requests for each record.\n"
    "Each line must be a valid JSON object. Failed records are logged to stderr\n"
    "but do not stop the import.";

constexpr std::string_view kImportExample =
    "  # Import from a JSONL file\n"
    "  velmora-il-cli import <resource> --input data.jsonl\n\n"
    "  # Dry-run to preview without sending\n"
    "  velmora-il-cli import <resource> --input data.jsonl --dry-run\n\n"
    "  # Import from stdin\n"
    "  cat data.jsonl | velmora-il-cli import <resource> --input -";

struct importOptions {
  std::string input;
  bool dryRun = false;
  int64_t batchSize = 1;  // accepted for later batch support; every record goes alone
};

struct importCounts {
  int64_t succeeded = 0;
  int64_t failed = 0;
  int64_t skipped = 0;
};

// The input file, closed on every way out; standard input is left open.
class inputFile {
 public:
  // An empty name or "-" means standard input, marked unowned so the destructor leaves it open; a
  // failed open carries its errno into the error.
  static Result<inputFile> open(const std::string& name) {
    if (name.empty() || name == "-") return inputFile(STDIN_FILENO, false);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::context("opening input file", cliutil::sysError("open", name, errno));
    return inputFile(fd, true);
  }
  // Taking ownership and clearing the source's flag means only the new holder closes the
  // descriptor.
  inputFile(inputFile&& other) noexcept : fd_(other.fd_), owned_(std::exchange(other.owned_, false)) {}
  inputFile& operator=(inputFile&&) = delete;
  ~inputFile() {
    if (owned_) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  inputFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_;
  bool owned_;
};

Error runImport(cmdline::Command& cmd, const cli::rootFlags& flags, const importOptions& opts,
                const cmdline::Args& args) {
  auto c = cli::newClient(flags);
  if (!c) return c.error();
  client::Client& api = **c;
  api.DryRun = opts.dryRun;
  const std::string path = "/" + args.front();
  auto input = inputFile::open(opts.input);
  if (!input) return input.error();

  importCounts counts;
  // A line over kImportMaxLineBytes makes next fail, which stops the whole import under "reading
  // input" instead of counting one failed record.
  lineReader reader(input->fd(), kImportMaxLineBytes);
  std::string line;
  for (;;) {
    auto more = reader.next(line);
    if (!more) return Error::context("reading input", more.error());
    if (!*more) break;
    const std::string where = fmt::format("line {}", reader.lineNumber());
    importLine parsed = readImportLine(line);
    if (parsed.kind == importLine::skipped) {
      ++counts.skipped;
    } else if (parsed.kind == importLine::invalid) {
      cmd.err() << fmt::format("warning: skipping invalid JSON line: {}: {}\n", where,
                               text::escapeControls(parsed.error.message()));
      ++counts.failed;
    } else if (client::Reply reply = api.Post(vl::Context(), path, &parsed.body); reply.err) {
      cmd.err() << fmt::format("warning: failed to import record: {}: {}\n", where,
                               text::escapeControls(reply.err.message()));
      ++counts.failed;
    } else {
      ++counts.succeeded;
    }
  }

  // The run returns no error whatever the failed count; failures show only in the warnings and the
  // totals.
  if (flags.asJSON) {
    json::Value summary = json::Value::object({{"failed", json::Value::number(counts.failed)},
                                               {"skipped", json::Value::number(counts.skipped)},
                                               {"succeeded", json::Value::number(counts.succeeded)}});
    return cli::printJSONFiltered(cmd.out(), summary, flags);
  }
  cmd.err() << fmt::format("Import complete: {} succeeded, {} failed, {} skipped\n", counts.succeeded, counts.failed,
                           counts.skipped);
  return Error();
}

}  // namespace

// Drops the consumed prefix so pos_ returns to 0, then grows the buffer by one chunk and reads
// into the new space, retrying on EINTR and shrinking back to what arrived. Example: 10 unread
// bytes, size 65546, read returns 100, size 110. A read of 0 marks the end of input.
Error lineReader::fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const size_t have = buf_.size();
  buf_.resize(have + kReadChunk);
  for (;;) {
    ssize_t n = ::read(fd_, buf_.data() + have, kReadChunk);
    if (n < 0 && errno == EINTR) continue;
    buf_.resize(have + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) return cliutil::sysError("read", "input", errno);
    eof_ = n == 0;
    return Error();
  }
}

Result<bool> lineReader::next(std::string& line) {
  for (;;) {
    const size_t end = buf_.find('\n', pos_);
    const size_t length = (end == std::string::npos ? buf_.size() : end) - pos_;
    // The cap is checked before a newline is found too, so an endless line fails once its buffered
    // part exceeds it; a line of exactly maxLine_ bytes passes.
    if (length > maxLine_) {
      return Error::make(fmt::format("line {} is longer than {} bytes", lineNumber_ + 1, maxLine_));
    }
    // A newline ends a line even when the line is empty; at end of input leftover bytes form a
    // last line only when there are some, so a trailing "\n" adds no empty line.
    if (end != std::string::npos || (eof_ && length > 0)) {
      line.assign(buf_, pos_, length);
      pos_ += length + (end == std::string::npos ? 0 : 1);
      ++lineNumber_;
      return true;
    }
    if (eof_) return false;
    if (Error err = fill()) return err;
  }
}

// Trimming comes first, so a line of spaces alone, or with "#" as its first non-space, gives the
// default, skipped. The reported UTF-8 position is one past the offset firstInvalidUTF8 returns,
// within the trimmed text.
importLine readImportLine(std::string_view line) {
  std::string_view text = text::trimSpace(line);
  if (text.empty() || text.front() == '#') return {};
  // Decoding would replace the bad bytes, and the record would reach the service altered.
  if (auto bad = text::firstInvalidUTF8(text)) {
    return {importLine::invalid, {}, Error::make(fmt::format("invalid UTF-8 at byte {}", *bad + 1))};
  }
  auto decoded = json::parse(text);
  if (!decoded) return {importLine::invalid, {}, decoded.error()};
  if (!decoded->isObject() && !decoded->isNull()) {
    return {importLine::invalid,
            {},
            Error::make(fmt::format("expected a JSON object, got JSON {}", json::typeName(decoded->type())))};
  }
  return {importLine::record, std::move(*decoded), Error()};
}

// The options live in a shared_ptr owned by the run closure, so the flag bindings stay valid as
// long as the command; the root flags are captured by reference and must outlive it.
std::unique_ptr<cmdline::Command> newImportCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("import <resource>",
                                                "Import data from JSONL file via API create/upsert calls");
  cmd->longText = std::string(kImportLong);
  cmd->example = std::string(kImportExample);
  cmd->args = cmdline::ArgRule::exactly(1);
  auto opts = std::make_shared<importOptions>();
  cmd->localFlags()
      .stringVar(&opts->input, "input", "", "Input JSONL file path (use - for stdin)")
      .setShorthand('i')
      .completeFiles()
      .markRequired();
  cmd->localFlags().boolVar(&opts->dryRun, "dry-run", false, "Preview import without sending requests");
  cmd->localFlags().intVar(&opts->batchSize, "batch-size", 1, "Records per batch (future: batch API support)");
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args& args) {
    return runImport(self, flags, *opts, args);
  };
  return cmd;
}

}  // namespace vl::commands::sync
