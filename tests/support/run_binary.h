// Running the built program as a user would: arguments, environment, a temporary
// HOME, and the captured standard output, standard error and exit code.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vl::test {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with `rel`.
  std::string sub(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Writes `contents` to `path`, creating missing directories.
void writeTextFile(const std::string& path, const std::string& contents);
// The file's contents; empty when it cannot be read.
std::string readTextFile(const std::string& path);
bool pathExists(const std::string& path);

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;  // -1 when the process did not exit normally
  int signal = 0;     // the signal that ended it, if one did
};

// Where the child's standard output goes.
enum class StdoutKind {
  Pipe,        // captured in RunResult::out
  Terminal,    // a pseudo-terminal, captured as written (no "\r" added before "\n")
  DevFull,     // /dev/full: every write fails with "no space left on device"
  Closed,      // not open at all
  ClosedPipe,  // a pipe whose reader has gone
};

struct RunOptions {
  // The child's whole environment besides HOME (the parent's is not inherited, so
  // no real setting of the developer leaks in).
  std::map<std::string, std::string> env;
  std::string home;  // HOME for the child; a fresh temporary one when empty
  std::string stdinText;
  StdoutKind stdoutKind = StdoutKind::Pipe;
  // SIGPIPE as the child starts: ignored (as a test runner leaves it) or its default action.
  bool sigpipeIgnored = true;
  // Under root the child runs as unprivilegedUser(), so file modes bind it as they
  // bind anyone else; for other users this changes nothing.
  bool unprivileged = false;
  // Called with the child's process id once it runs (to signal it, say).
  std::function<void(int pid)> onStart;
};

// The user an unprivileged child runs as: "nobody" under root, else the test's own
// (files the child must use are handed to it with chown).
unsigned unprivilegedUser();
// Gives `root` and everything under it to unprivilegedUser(); false when a chown fails.
bool handOverTree(const std::string& root);

// Runs the program at `binary` (VL_BINARY by default) with `args`.
RunResult runBinary(const std::vector<std::string>& args, const RunOptions& options = {},
                    const std::string& binary = VL_BINARY);

}  // namespace vl::test
