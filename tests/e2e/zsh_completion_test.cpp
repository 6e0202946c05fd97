// The zsh completion of the built program as users install it, in an interactive
// zsh on a pseudo-terminal: the first Tab of a new shell already completes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "support/run_binary.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

constexpr char kZsh[] = "/usr/bin/zsh";
// Long enough for compinit on a busy machine; the waits end as soon as the text comes.
constexpr auto kShellLimit = 20s;

// An interactive zsh without start-up files, its HOME `home`.
class ZshTerminal {
 public:
  explicit ZshTerminal(const std::string& home) {
    // Made before the fork: the child of a threaded process must not allocate.
    std::string homeVar = "HOME=" + home;
    char* argv[] = {const_cast<char*>("zsh"), const_cast<char*>("-f"), const_cast<char*>("-i"), nullptr};
    char* envp[] = {homeVar.data(), const_cast<char*>("TERM=dumb"), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::execve(kZsh, argv, envp);
      ::_exit(127);
    }
  }
  ~ZshTerminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  ZshTerminal(const ZshTerminal&) = delete;
  ZshTerminal& operator=(const ZshTerminal&) = delete;

  bool started() const { return pid_ > 0; }

  void type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = ::write(master_, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<size_t>(n));
    }
  }

  // What the terminal shows from here through `marker`; all that came, without the
  // marker, when the shell's time limit passes first.
  std::string readThrough(std::string_view marker) {
    const auto deadline = std::chrono::steady_clock::now() + kShellLimit;
    for (;;) {
      if (const size_t at = pending_.find(marker); at != std::string::npos) {
        std::string shown = pending_.substr(0, at + marker.size());
        pending_.erase(0, at + marker.size());
        return shown;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{master_, POLLIN, 0};
      char buf[4096];
      ssize_t n = 0;
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
          (n = ::read(master_, buf, sizeof buf)) <= 0) {
        return std::exchange(pending_, "");
      }
      pending_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string pending_;
};

// A setup that the shell sources, so that its lines are not echoed as typed: of
// zsh's completion system only its core (compinit reading every function of the
// system takes seconds), `installLines`, a stand-in for the program that shows the
// words it got, and a prompt to wait for.
std::string setupScript(const std::string& installLines) {
  return "mkdir -p ~/zsh-core && (setopt extendedglob; ln -sf ${${(M)fpath:#*/Completion}[1]}/^*.zwc(.) ~/zsh-core/)\n"
         "fpath=(~/zsh-core ${(M)fpath:#*/Completion/Base})\n" +
         installLines +
         "velmora-il-cli() { print -r -- \"RAN:$*\" }\n"
         "PS1='READY> '\n";
}

// The words the program is run with when a new shell gets `line`, one Tab and Enter.
std::string afterOneTab(ZshTerminal& zsh, const std::string& setup, std::string_view line) {
  zsh.type("source '" + setup + "'\n");
  zsh.readThrough("READY> ");
  zsh.type(std::string(line) + "\t\n");
  zsh.readThrough("RAN:");
  const std::string words = zsh.readThrough("\r\n");
  return words.substr(0, words.find('\r'));
}

TEST(ZshCompletion, TheFirstTabCompletesFromFpathAndWhenSourced) {
  if (::access(kZsh, X_OK) != 0) GTEST_SKIP() << "zsh is not installed";
  test::TempDir home;
  test::RunOptions options;
  options.home = home.path();
  test::RunResult script = test::runBinary({"completion", "zsh"}, options);
  ASSERT_EQ(script.exitCode, 0) << script.err;
  test::writeTextFile(home.sub("functions/_velmora-il-cli"), script.out);
  const std::string compinit = "autoload -U compinit && compinit -u -D\n";
  const struct {
    std::string name;
    std::string installLines;
  } cases[] = {
      {"autoloaded from fpath", "fpath=('" + home.sub("functions") + "' $fpath)\n" + compinit},
      {"sourced", compinit + "source <('" + std::string(VL_BINARY) + "' completion zsh)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::writeTextFile(home.sub("setup.zsh"), setupScript(c.installLines));
    ZshTerminal zsh(home.path());
    ASSERT_TRUE(zsh.started());
    EXPECT_EQ(afterOneTab(zsh, home.sub("setup.zsh"), "velmora-il-cli doctor --fail-on w"), "doctor --fail-on warn");
  }
}

}  // namespace
}  // namespace vl
