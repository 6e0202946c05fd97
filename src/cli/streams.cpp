#include "cli/streams.h"

#include <cerrno>
#include <ostream>
#include <streambuf>
#include <unistd.h>

namespace vl::cli {
namespace {

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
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
  int sync() override {
    bool ok = writeAll(fd_, pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buf_, buf_ + sizeof buf_);
    return ok ? 0 : -1;
  }

 private:
  int fd_;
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
    return writeAll(fd_, s, static_cast<size_t>(n)) ? n : 0;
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

}  // namespace vl::cli
