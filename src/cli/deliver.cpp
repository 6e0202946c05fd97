/*
 * Sends a successful command's output on to a file or a webhook. During the pre-run, setUpDelivery
 * parses --deliver and, for a file or webhook sink, puts a deliverTee in front of the command's
 * writer, so each write is shown and also kept. executeAndDeliver runs the command line, checks
 * that the output reached its reader, and then lets deliverCapturedOutput hand the kept copy to
 * Deliver. A file target follows its symbolic links; a device or FIFO is written in place, and any
 * other file is replaced by renaming a temporary file over it. A webhook gets one POST.
 */
#include "cli/deliver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/core.h>

#include "cli/http_post.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cliutil/paths.h"
#include "cliutil/private_file.h"
#include "text/quote.h"

namespace vl::cli {
namespace {

// ---- File ----

// Writes `data` to a new temporary file beside `path`, created exclusively with
// mode 0600 under a name no one else can have chosen; gives that file's path.
Result<std::string> writeTemp(const std::string& path, std::string_view data) {
  // The name sits in the target's own directory, so the later rename stays on one filesystem. The
  // suffix length 4 passed to mkostemps covers ".tmp", which leaves the six X's as the part
  // replaced: "out/report.json" gives "out/.report.json.XXXXXX.tmp".
  std::string name = fmt::format("{}/.{}.XXXXXX.tmp", cliutil::parentDir(path), cliutil::baseName(path));
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd < 0) return cliutil::sysError("open", name, errno);
  Error err = cliutil::writeAll(fd, data, name);
  // A close failure is recorded only when the write succeeded, so the first error is the one
  // returned; on any error the partial file is unlinked.
  if (::close(fd) != 0 && !err) err = cliutil::sysError("close", name, errno);
  if (err) {
    ::unlink(name.c_str());
    return err;
  }
  return name;
}

// Where a chain of symbolic links starting at `path` ends (`path` itself when it is
// no link), so the file it points to is replaced and the link stays.
Result<std::string> followLinks(std::string path) {
  // After 40 hops the chain counts as a loop and gives ELOOP, as open would.
  constexpr int kMaxLinks = 40;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st {};
    // A path that cannot be lstat'ed, for example one not yet created, is returned unchanged, so
    // the file is created there.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // st_size is the length of the link's text; a link that reports size 0 gets PATH_MAX room.
    // readlink adds no terminator, hence the resize to n.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return cliutil::sysError("readlink", path, errno);
    target.resize(static_cast<size_t>(n));
    const std::string dir = cliutil::parentDir(path);
    // A relative target is read from the link's directory: "a/link" pointing to "b.json" gives
    // "a/b.json". A link in "." keeps its target text as given.
    path = target.starts_with('/') || dir == "." ? target : dir + "/" + target;
  }
  return cliutil::sysError("open", path, ELOOP);
}

// A device or a FIFO is written where it stands: it cannot be replaced by a file.
bool isSpecialFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode));
}

Error writeInPlace(const std::string& path, std::string_view data) {
  // There is no O_CREAT, so only an existing file is opened. O_NOCTTY stops a terminal device from
  // becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return cliutil::sysError("open", path, errno);
  Error err = cliutil::writeAll(fd, data, path);
  if (::close(fd) != 0 && !err) err = cliutil::sysError("close", path, errno);
  return err;
}

// ---- Webhook ----

constexpr std::string_view kWebhookUserAgent = "velmora-il-cli/deliver";

}  // namespace

Result<DeliverSink> ParseDeliverSink(std::string_view spec) {
  if (spec.empty() || spec == "stdout") return DeliverSink{"stdout", ""};
  size_t colon = spec.find(':');
  if (colon == std::string_view::npos) {
    return Error::make(
        fmt::format("unknown --deliver sink {}: expected scheme:target (supported: stdout, file:<path>, webhook:<url>)",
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
      return Error::make(
          fmt::format("--deliver webhook:<url> requires an http:// or https:// URL, got {}", text::quote(target)));
    }
    return DeliverSink{scheme, target};
  }
  return Error::make(
      fmt::format("unknown --deliver scheme {} (supported: stdout, file, webhook)", text::quote(scheme)));
}

Error Deliver(const cliutil::Env& env, std::string_view scheme, std::string_view target, std::string_view data,
              bool newlineDelimited) {
  if (scheme == "file") return deliverFile(std::string(target), data);
  if (scheme == "webhook") return deliverWebhook(env, std::string(target), data, newlineDelimited);
  // Output for stdout has already been shown through the writer, so there is nothing more to send.
  if (scheme == "stdout" || scheme.empty()) return Error();
  return Error::make(fmt::format("unsupported deliver sink {}", text::quote(scheme)));
}

Error deliverFile(const std::string& given, std::string_view data) {
  Result<std::string> target = followLinks(given);
  if (!target) return Error::context("replacing deliver file", target.error());
  const std::string& path = *target;
  if (isSpecialFile(path)) {
    if (Error err = writeInPlace(path, data)) return Error::context("writing deliver file", err);
    return Error();
  }
  // Missing parent directories are created with mode 0700 before the temporary file is written.
  const std::string dir = cliutil::parentDir(path);
  if (dir != ".") {
    if (Error err = cliutil::makeDirs(dir, 0700)) return Error::context("creating deliver dir", err);
  }
  Result<std::string> temp = writeTemp(path, data);
  if (!temp) return Error::context("writing deliver tmp", temp.error());
  // The rename swaps the new content in whole; if it fails, the temporary file is unlinked so no
  // stray file is left beside the target.
  if (::rename(temp->c_str(), path.c_str()) != 0) {
    Error err = cliutil::sysError("rename", *temp + " " + path, errno);
    ::unlink(temp->c_str());
    return Error::context("replacing deliver file", err);
  }
  return Error();
}

Error deliverWebhook(const cliutil::Env& env, const std::string& url, std::string_view data, bool newlineDelimited,
                     std::chrono::milliseconds timeout) {
  // newlineDelimited chooses the content type: NDJSON when set, plain JSON otherwise.
  return postToUserURL(env, {.url = url,
                             .body = data,
                             .contentType = newlineDelimited ? "application/x-ndjson" : "application/json",
                             .userAgent = kWebhookUserAgent,
                             .timeout = timeout,
                             .buildContext = "building webhook request",
                             .sendContext = "posting to webhook",
                             .returned = "webhook returned {}"});
}

// ---- The tee ----

deliverTee::deliverTee(std::ostream& shown) : stream_(&buf_) { buf_.shown = &shown; }

deliverTee::teeBuf::int_type deliverTee::teeBuf::overflow(int_type ch) {
  // A flush request (EOF) writes nothing and reports success. A single character goes through
  // xsputn, so both copies get it.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  char c = traits_type::to_char_type(ch);
  return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
}

std::streamsize deliverTee::teeBuf::xsputn(const char* s, std::streamsize n) {
  // The copy is kept and n is returned whatever state the shown stream is in.
  shown->write(s, n);
  captured.append(s, static_cast<size_t>(n));
  return n;
}

int deliverTee::teeBuf::sync() {
  // The tee's flush succeeds only while the shown stream is still good.
  shown->flush();
  return shown->good() ? 0 : -1;
}

Error setUpDelivery(cmdline::Command& cmd, rootFlags& flags) {
  // Without --deliver, deliverBuf stays null and deliverCapturedOutput does nothing.
  if (flags.deliverSpec.empty()) return Error();
  Result<DeliverSink> sink = ParseDeliverSink(flags.deliverSpec);
  if (!sink) return sink.error();
  flags.deliverSink = *sink;
  // A stdout sink is recorded, but no tee is installed.
  if (sink->Scheme.empty() || sink->Scheme == "stdout") return Error();
  // The command's writer is the process's standard output here (the root sets it).
  flags.deliverBuf = std::make_shared<deliverTee>(cmd.out());
  cmd.setOut(&flags.deliverBuf->stream());
  return Error();
}

Error deliverCapturedOutput(const rootFlags& flags, std::ostream& warnings) {
  if (!flags.deliverBuf) return Error();
  const DeliverSink& sink = flags.deliverSink;
  // With --compact the copy is posted as newline-delimited JSON.
  Error err = Deliver(flags.env, sink.Scheme, sink.Target, flags.deliverBuf->captured(), flags.compact);
  if (err) {
    warnings << fmt::format("warning: deliver to {}:{} failed: {}\n", sink.Scheme, sink.Target,
                            text::escapeControls(err.message()));
  }
  return err;
}

Error executeAndDeliver(cmdline::Command& root, rootFlags& flags, const cmdline::Args& args, std::ostream& warnings) {
  // A failed command returns its own error, and nothing is delivered.
  Error err = executeCommandLine(root, args);
  if (err) return err;
  // Output that did not reach its reader is no success, and is not delivered either.
  if (Error unwritten = outputError(root.out())) {
    root.err() << fmt::format("Error: {}\n", unwritten.message());
    return unwritten;
  }
  return deliverCapturedOutput(flags, warnings);
}

}  // namespace vl::cli
