/*
 * Starts a program under test as a child process with a fixed environment and a chosen kind of
 * standard output, then collects what it writes and how it ended. runBinary prepares argv, envp,
 * the target user and every descriptor before the fork, so the child only rearranges descriptors,
 * resets SIGPIPE, drops privileges and calls execve. The parent closes the child's ends, calls
 * onStart, and pump feeds stdin while draining stdout and stderr until both close or the run limit
 * passes; waitpid then gives the status. TempDir and the three file functions are small helpers
 * for tests.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace vl::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable buffer of
  // its own.
  std::string templ = (fs::temp_directory_path() / "vl-test-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  fs::remove_all(path_, ec);
}

void writeTextFile(const std::string& path, const std::string& contents) {
  fs::create_directories(fs::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed when this statement ends.
  std::ofstream(path, std::ios::binary) << contents;
}

std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling symbolic link counts as existing; on an
  // error the status has no type and exists gives false instead of throwing.
  return fs::exists(fs::symlink_status(path, ec));
}

namespace {

// A child that runs longer than this is killed, so a hang fails the test instead of stalling it.
constexpr auto kRunLimit = std::chrono::seconds(30);

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps these ends out of the executed program; dup2 clears the flag on the
    // copies placed at 0, 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

std::vector<std::string> childEnv(const RunOptions& options, const std::string& home) {
  std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin"};
  for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
  return env;
}

// The child's end of its standard output and the parent's end to read (-1: none).
struct StdoutEnds {
  int child = -1;
  int parent = -1;
};

StdoutEnds openStdout(StdoutKind kind) {
  switch (kind) {
    case StdoutKind::Pipe: {
      Pipe p;
      return {p.write, p.read};
    }
    // The reader is closed at once, so the child's writes raise SIGPIPE or fail with EPIPE, as
    // sigpipeIgnored chooses.
    case StdoutKind::ClosedPipe: {
      Pipe p;
      ::close(p.read);
      return {p.write, -1};
    }
    case StdoutKind::Terminal: {
      int master = -1, slave = -1;
      if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
      // Output arrives as written: no "\n" turned into "\r\n".
      termios mode{};
      ::tcgetattr(slave, &mode);
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      ::tcsetattr(slave, TCSANOW, &mode);
      ::fcntl(master, F_SETFD, FD_CLOEXEC);
      ::fcntl(slave, F_SETFD, FD_CLOEXEC);
      // The slave becomes the child's stdout and the parent reads the master; once the slave side
      // closes, reads on the master fail, which pump treats like end of file.
      return {slave, master};
    }
    // If /dev/full cannot be opened the child end is -1, and the child runs with stdout closed.
    case StdoutKind::DevFull: return {::open("/dev/full", O_WRONLY | O_CLOEXEC), -1};
    case StdoutKind::Closed: return {-1, -1};
  }
  return {};
}

// getpwnam returns static storage that each call overwrites; both reads in childUser take fields
// of the same entry.
const passwd& nobody() {
  const passwd* user = ::getpwnam("nobody");
  if (!user) throw std::runtime_error("there is no user nobody to run the child as");
  return *user;
}

// The user and group the child switches to, looked up before the fork.
struct ChildUser {
  uid_t uid;
  gid_t gid;
};

std::optional<ChildUser> childUser(const RunOptions& options) {
  // Only a root parent can switch users, so otherwise the child keeps the parent's identity.
  if (!options.unprivileged || ::geteuid() != 0) return std::nullopt;
  return ChildUser{nobody().pw_uid, nobody().pw_gid};
}

// A null-terminated list of pointers into `texts`, made before the fork: the child of a
// threaded process may only make async-signal-safe calls, and an allocation there can
// wait forever on a lock another thread held when the process forked.
std::vector<char*> pointerList(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& t : texts) list.push_back(t.data());
  list.push_back(nullptr);
  return list;
}

[[noreturn]] void execChild(const std::string& binary, char* const* argv, char* const* envp, const RunOptions& options,
                            std::optional<ChildUser> user, Pipe& in, int out, Pipe& err) {
  ::dup2(in.read, 0);
  // A negative end (Closed, or a failed open of /dev/full) leaves descriptor 1 closed in the
  // child.
  if (out >= 0) {
    ::dup2(out, 1);
  } else {
    ::close(1);
  }
  ::dup2(err.write, 2);
  // A new session detaches the child from the parent's controlling terminal.
  if (options.stdoutKind == StdoutKind::Terminal) ::setsid();
  // The parent ignores SIGPIPE before forking, and an ignored disposition survives execve, so the
  // default is restored here when wanted.
  if (!options.sigpipeIgnored) ::signal(SIGPIPE, SIG_DFL);
  // Groups go before the user id, because after setuid the process may no longer change them; 126
  // marks a failed switch, 127 a failed execve.
  if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) ::_exit(126);
  ::execve(binary.c_str(), argv, envp);
  ::_exit(127);
}

// Feeds stdin and drains stdout and stderr together, so neither pipe can fill up and block the child.
void pump(int inFd, std::string_view input, int outFd, int errFd, RunResult& result, pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  auto closeInput = [&inFd] {
    ::close(inFd);
    inFd = -1;
  };
  if (input.empty()) closeInput();
  char buf[65536];
  while (outFd >= 0 || errFd >= 0) {
    // poll skips negative descriptors, so entries already closed stay in the array harmlessly.
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A return of 0 is the timeout: the child is killed and the loop ends. A poll error of -1
    // leaves every revents zero and the loop polls again.
    if (left.count() <= 0 || ::poll(fds, 3, static_cast<int>(left.count())) == 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    // POLLERR and POLLHUP are included so that a child which closed its stdin makes the write fail
    // and the input close; with SIGPIPE ignored that failure is EPIPE, not a signal.
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(inFd, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      if (n <= 0 || input.empty()) closeInput();
    }
    int* fdsOut[2] = {&outFd, &errFd};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is read too, so the final read returns 0 and the descriptor is closed.
      if (*fdsOut[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(*fdsOut[i], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(*fdsOut[i]);
        *fdsOut[i] = -1;
      }
    }
  }
  // After a kill at the run limit the descriptors are still open; they are closed here.
  for (int fd : {inFd, outFd, errFd}) {
    if (fd >= 0) ::close(fd);
  }
}

}  // namespace

unsigned unprivilegedUser() { return ::geteuid() == 0 ? nobody().pw_uid : ::geteuid(); }

bool handOverTree(const std::string& root) {
  const uid_t user = unprivilegedUser();
  if (::chown(root.c_str(), user, user) != 0) return false;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    // lchown changes symbolic links themselves, not their targets; the user id is also passed as
    // the group id.
    if (::lchown(e.path().c_str(), user, user) != 0) return false;
  }
  return true;
}

RunResult runBinary(const std::vector<std::string>& args, const RunOptions& options, const std::string& binary) {
  TempDir scratchHome;
  // The scratch home is made even when options.home is set, and removed when runBinary returns.
  const std::string& home = options.home.empty() ? scratchHome.path() : options.home;
  std::vector<std::string> env = childEnv(options, home);
  std::vector<std::string> argTexts = {binary};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  const std::vector<char*> argv = pointerList(argTexts);
  const std::vector<char*> envp = pointerList(env);
  const std::optional<ChildUser> user = childUser(options);
  Pipe in, err;
  StdoutEnds out = openStdout(options.stdoutKind);
  ::signal(SIGPIPE, SIG_IGN);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) execChild(binary, argv.data(), envp.data(), options, user, in, out.child, err);
  ::close(in.read);
  if (out.child >= 0) ::close(out.child);
  ::close(err.write);
  if (options.onStart) options.onStart(pid);
  RunResult result;
  pump(in.write, options.stdinText, out.parent, err.read, result, pid);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed at the run limit reports -1 here and SIGKILL as its signal.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

}  // namespace vl::test
