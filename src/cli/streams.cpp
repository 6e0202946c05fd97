#include "cli/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <streambuf>

#include <fmt/core.h>

#include "cliutil/private_file.h"

namespace vl::cli {
namespace {

// The errno of the first failed write to standard output (0: none).
int stdoutWriteErrno = 0;

[[noreturn]] void endByBrokenPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

// Gives the errno of a failed write, 0 when all of it was written.
int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE) endByBrokenPipe();
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// The reader of a pipe wakes once per pipe-full, so a large output goes faster
// through a larger pipe. Best effort: the system caps the size, and a pipe
// already as large is left as it is.
void widenPipe(int fd) {
  constexpr int kPipeSize = 1 << 20;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  if (::fcntl(fd, F_GETPIPE_SZ) < kPipeSize) ::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

// Buffered output to a file descriptor.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type ch) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  // A piece as large as the buffer goes out as it is, without a copy.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (n < static_cast<std::streamsize>(sizeof buf_)) return std::streambuf::xsputn(s, n);
    if (sync() != 0) return 0;
    if (!widened_) widenPipe(fd_), widened_ = true;
    return writeOut(s, static_cast<size_t>(n)) == 0 ? n : 0;
  }
  int sync() override {
    int failed = writeOut(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buf_, buf_ + sizeof buf_);
    return failed == 0 ? 0 : -1;
  }

 private:
  int writeOut(const char* data, size_t size) {
    int failed = writeAll(fd_, data, size);
    if (failed != 0 && fd_ == STDOUT_FILENO && stdoutWriteErrno == 0) stdoutWriteErrno = failed;
    return failed;
  }

  int fd_;
  bool widened_ = false;  // a large piece has been written
  char buf_[1 << 15];
};

// Unbuffered output that first flushes `before`.
class FlushingFdBuf : public std::streambuf {
 public:
  FlushingFdBuf(int fd, std::ostream& before) : fd_(fd), before_(before) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    before_.flush();
    return writeAll(fd_, s, static_cast<size_t>(n)) == 0 ? n : 0;
  }

 private:
  int fd_;
  std::ostream& before_;
};

}  // namespace

std::ostream& processStdout() {
  static FdBuf buf(STDOUT_FILENO);
  static std::ostream out(&buf);
  return out;
}

std::ostream& processStderr() {
  static FlushingFdBuf buf(STDERR_FILENO, processStdout());
  static std::ostream err(&buf);
  return err;
}

void guardStandardDescriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: the ones below it are open by now.
    int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

Error outputError(std::ostream& out) {
  out.flush();
  if (out) return Error();
  // Every writer of the program's output ends on standard output, so its failure names the reason.
  std::string reason = stdoutWriteErrno != 0 ? cliutil::errnoReason(stdoutWriteErrno) : "write failed";
  return Error::make("writing output: " + reason);
}

Result<std::string> readAllStdin() {
  std::string input;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0) return input;
    if (n > 0) {
      input.append(buf, static_cast<size_t>(n));
    } else if (errno != EINTR) {
      return Error::make(fmt::format("reading stdin: {}", std::strerror(errno)));
    }
  }
}

}  // namespace vl::cli
