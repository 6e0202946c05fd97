/*
 * Wraps the POSIX file calls the program needs, turning failures into Error values that carry a
 * SysError with the errno, so callers can test for a missing file. Whole-file reads go through
 * readFile, with an optional fallback to a legacy path when the primary is missing. Private writes
 * create the parent directories, write a fresh exclusive temporary file beside the target and
 * rename it over the target, removing the temporary on any failure. lockBeside serialises such
 * read-modify-write cycles across processes with flock on a sibling .lock file.
 */
#include "cliutil/private_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "cliutil/paths.h"
#include "text/case.h"

namespace vl::cliutil {
namespace {

struct TempFile {
  int fd = -1;
  std::string path;
};

// A new file ".<base>.<random>.tmp" beside `path`, created exclusively with mode 0600.
Result<TempFile> createTemp(const std::string& dir, const std::string& base) {
  // Each thread seeds its own generator once, so concurrent writers share no state; a colliding
  // name is caught by O_EXCL anyway.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string candidate;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    candidate = joinPath(dir, fmt::format(".{}.{}.tmp", base, rng() % 10000000000ULL));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{fd, candidate};
    // Only a name collision is retried; any other open failure ends the search at once, and after
    // 10000 collisions the last candidate is reported as existing.
    if (errno != EEXIST) return sysError("open", candidate, errno);
  }
  return sysError("open", candidate, EEXIST);
}

}  // namespace

std::string errnoReason(int code) {
  std::string text = std::strerror(code);
  // E.g. "No such file or directory" becomes "no such file or directory".
  if (!text.empty()) text[0] = text::asciiLower(text[0]);
  return text;
}

Error writeAll(int fd, std::string_view data, const std::string& path) {
  // A megabyte at a time: one write of a large text can make the kernel gather
  // large runs of free memory for the file's pages, which costs several times
  // the copy.
  constexpr size_t kMaxWrite = size_t{1} << 20;
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), std::min(data.size(), kMaxWrite));
    if (n < 0) {
      if (errno == EINTR) continue;
      return sysError("write", path, errno);
    }
    // A short write advances past the bytes written, and the loop sends the rest.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

Error sysError(std::string_view op, std::string_view path, int code) {
  return Error::withDetail(fmt::format("{} {}: {}", op, path, errnoReason(code)), std::make_shared<SysError>(code));
}

bool isNotExist(const Error& err) {
  const SysError* sys = err.as<SysError>();
  return sys && sys->code == ENOENT;
}

Result<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sysError("open", path, errno);
  std::string contents;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // An interrupted read is retried; the descriptor is closed on every exit path.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error err = sysError("read", path, errno);
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    contents.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return contents;
}

LegacyRead ReadFileWithLegacyFallback(const std::string& primary, const std::string& legacy) {
  Result<std::string> first = readFile(primary);
  if (first) return {std::move(*first), primary, Error()};
  // Only a missing primary triggers the fallback; a primary that exists but cannot be read reports
  // its own error without touching legacy.
  if (isNotExist(first.error()) && !legacy.empty() && legacy != primary) {
    Result<std::string> second = readFile(legacy);
    if (second) return {std::move(*second), legacy, Error()};
    return {"", legacy, second.error()};
  }
  return {"", primary, first.error()};
}

Error makeDirs(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error();
    // An existing path that is not a directory fails as ENOTDIR rather than reaching mkdir.
    return sysError("mkdir", dir, ENOTDIR);
  }
  std::string parent = parentDir(dir);
  // The recursion stops at "/" or ".", whose parent is themselves; missing ancestors are created
  // top-down, each with the same mode.
  if (parent != dir) {
    if (Error err = makeDirs(parent, mode)) return err;
  }
  // EEXIST is tolerated because another process may create the directory between the stat and the
  // mkdir.
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return sysError("mkdir", dir, errno);
  return Error();
}

Error AtomicWritePrivateFile(const std::string& path, std::string_view data, mode_t fileMode, mode_t dirMode) {
  std::string dir = parentDir(path);
  if (Error err = makeDirs(dir, dirMode)) return Error::context("creating private file dir", err);
  Result<TempFile> temp = createTemp(dir, baseName(path));
  if (!temp) return Error::context("creating temporary private file", temp.error());
  // Closes the descriptor only while it is still open, removes the temporary and wraps the error,
  // so a failure leaves only the previous file behind.
  auto fail = [&](std::string_view what, Error err, bool open) {
    if (open) ::close(temp->fd);
    ::unlink(temp->path.c_str());
    return Error::context(what, err);
  };
  // open's mode is reduced by the umask, so fchmod sets the exact mode before any data is written.
  if (::fchmod(temp->fd, fileMode) != 0) {
    return fail("securing temporary private file", sysError("chmod", temp->path, errno), true);
  }
  if (Error err = writeAll(temp->fd, data, temp->path)) {
    return fail("writing temporary private file", err, true);
  }
  // A failed close counts as a failed write, since close can report errors of earlier writes.
  if (::close(temp->fd) != 0) {
    return fail("closing temporary private file", sysError("close", temp->path, errno), false);
  }
  // The temporary sits in the target's directory, so rename replaces the target in one step and
  // readers see either the old or the new contents.
  if (::rename(temp->path.c_str(), path.c_str()) != 0) {
    Error err = sysError("rename", temp->path + " " + path, errno);
    return fail("publishing private file", err, false);
  }
  return Error();
}

// The moved-from lock is set to -1 so that only one destructor closes the descriptor.
FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

Result<FileLock> lockBeside(const std::string& path) {
  const std::string lockPath = path + ".lock";
  // The update's writer would create the directory just so.
  if (makeDirs(parentDir(path), 0700)) return FileLock(-1);
  // Read-only is enough for flock, and opens a lock file whose mode no longer allows writing.
  int fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  // This and the failed makeDirs above both return a FileLock holding -1, which the destructor
  // leaves alone.
  if (fd < 0) return FileLock(-1);
  // flock blocks until the lock is free; an interrupted wait is retried, and any other failure
  // closes the descriptor and is returned.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    Error err = sysError("flock", lockPath, errno);
    ::close(fd);
    return Error::context("locking", err);
  }
  return FileLock(fd);
}

}  // namespace vl::cliutil
