// Runs the built program once with its output on a pipe (drained here) or on the
// null device (a character device, so the program prints as at a terminal), and
// reports its time, peak memory, output size and exit code.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

namespace vl::bench {

struct Sample {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time, which other load on the machine disturbs less than the clock
  long peakKiB = 0;
  size_t outBytes = 0;
  int exitCode = -1;
};

enum class Output { Pipe, Terminal };

// The program to run: $VL_BENCH_BINARY when set (an earlier build, to compare
// against in one run), else the one built beside this benchmark.
inline std::string programPath() {
  const char* chosen = std::getenv("VL_BENCH_BINARY");
  return chosen && *chosen ? chosen : VL_BINARY;
}

// /usr/bin/time reports the peak memory: a child forked from this process would
// count this process's own pages up to its exec.
// User and system time of the waited-for descendants so far.
inline double childrenCPUSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline Sample runProgram(const std::vector<std::string>& args, const std::string& home, const std::string& baseURL,
                         Output output = Output::Pipe) {
  const std::string rssFile = home + "/peak-rss";
  const std::string program = programPath();
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const auto start = std::chrono::steady_clock::now();
  const double cpuBefore = childrenCPUSeconds();
  pid_t pid = fork();
  if (pid == 0) {
    if (output == Output::Terminal) {
      dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
    } else {
      dup2(fds[1], STDOUT_FILENO);
    }
    close(fds[0]);
    close(fds[1]);
    dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
    std::vector<std::string> env = {"HOME=" + home, "VELMORA_BASE_URL=" + baseURL,
                                    "VELMORA_API_TOKEN=bench-token-123456"};
    std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", rssFile, program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(fds[1]);
  Sample s;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) s.outBytes += static_cast<size_t>(n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.cpuSeconds = childrenCPUSeconds() - cpuBefore;
  s.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* f = std::fopen(rssFile.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &s.peakKiB) != 1) s.peakKiB = 0;
    std::fclose(f);
  }
  return s;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// a[i] / b[i] for each round i: runs that took turns share the machine's load of
// their moment, so their ratios spread less than their times.
inline std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

// "lowest-highest, median m" of the ratios of ratios(a, b), two decimals each
// followed by `unit`.
inline std::string ratioSpread(const std::vector<double>& a, const std::vector<double>& b, std::string_view unit = "") {
  const std::vector<double> r = ratios(a, b);
  const auto [low, high] = std::minmax_element(r.begin(), r.end());
  return fmt::format("{:.2f}-{:.2f}{}, median {:.2f}{}", *low, *high, unit, median(r), unit);
}

}  // namespace vl::bench
