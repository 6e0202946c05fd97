// Reading and writing the program's own files: system errors as values, the
// legacy-path fallback and the atomic writer of private (owner-only) files.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vl::cliutil {

// A failed system call on a path; the message reads "<op> <path>: <reason>".
struct SysError : ErrorDetail {
  int code = 0;  // errno
  explicit SysError(int c) : code(c) {}
};

Error sysError(std::string_view op, std::string_view path, int code);
// strerror's text with a lower-case first letter, as the program's messages read.
std::string errnoReason(int code);

// Writes all of `data` to `fd`, resuming after interruptions; `path` names the file in errors.
Error writeAll(int fd, std::string_view data, const std::string& path);

// True when the chain holds a SysError saying the file does not exist.
bool isNotExist(const Error& err);

// A file's contents, or the error of reading it.
Result<std::string> readFile(const std::string& path);

struct [[nodiscard]] LegacyRead {
  std::string contents;
  std::string path;  // the path actually read (or whose read failed)
  Error error;
};

// Reads `primary`; only when it does not exist reads `legacy` instead (when that is
// non-empty and differs from `primary`).
LegacyRead ReadFileWithLegacyFallback(const std::string& primary, const std::string& legacy);

// Creates the missing directories of `dir` with `mode`.
Error makeDirs(const std::string& dir, mode_t mode);

// Writes `data` to `path` through a temporary file in the same directory that is
// created exclusively and renamed into place, so readers never see a partial file
// and a failure leaves the previous file untouched.
Error AtomicWritePrivateFile(const std::string& path, std::string_view data, mode_t fileMode, mode_t dirMode);

// An advisory lock (flock) on the file `path` + ".lock", held until destroyed.
// A read-modify-write of a file that several processes update takes it before
// the read and keeps it past the rename, so that concurrent updates follow one
// another instead of one losing the other's change. The lock file is created
// (0600, its directory 0700) and kept. Where it cannot be created no update can
// be written either, so the update goes on unlocked and its write names the cause.
class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  ~FileLock();

 private:
  friend Result<FileLock> lockBeside(const std::string& path);
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_;  // -1 when nothing is held
};

// Waits for the lock of `path`; "locking: flock <lock path>: <reason>" when it cannot be taken.
Result<FileLock> lockBeside(const std::string& path);

}  // namespace vl::cliutil
