// Terminals for output tests: a pseudo-terminal, a stream that counts as one while
// keeping what is written, and standard output moved onto the terminal for a while.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/table.h"

namespace vl::cli {

class Pty {
 public:
  Pty() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) master_ = slave_ = -1;
  }
  ~Pty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return slave_ >= 0; }
  int terminalFd() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Keeps what is written in memory but reports `fd` as its file, so isTerminal
// judges by that file.
class CapturingFdBuf : public std::stringbuf, public FileDescriptorBuf {
 public:
  explicit CapturingFdBuf(int fd) : fd_(fd) {}
  int fd() const override { return fd_; }

 private:
  int fd_;
};

class FdStream : public std::ostream {
 public:
  explicit FdStream(int fd) : std::ostream(nullptr), buf_(fd) { rdbuf(&buf_); }
  std::string text() const { return buf_.str(); }

 private:
  CapturingFdBuf buf_;
};

// A terminal writer: output kept in memory, judged a terminal.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.ok()) << "openpty failed"; }
  Pty pty_;
};

// Puts the process's standard output on `fd` until destroyed.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace vl::cli
