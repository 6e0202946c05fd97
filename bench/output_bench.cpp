// Output speed for a large list answer: 50,000 objects printed as indented JSON
// (whole, and their ids alone), as CSV and as a terminal table, measured in bytes
// of output per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include <fmt/core.h>

#include "cli/output.h"
#include "cli/root.h"
#include "cli/table.h"

namespace {

constexpr int kObjects = 50000;

// Builds one JSON array of kObjects objects that all have the same eight fields. Ids are
// zero-padded to six digits, so i = 42 gives "agt_000042". Status is "paused" only when i % 3 ==
// 0, so i = 0, 3, 6, … are paused.
std::string listBody() {
  std::string body = "[";
  for (int i = 0; i < kObjects; ++i) {
    // A comma goes before every element except the first, so the array stays valid JSON.
    if (i > 0) body += ',';
    body +=
        fmt::format(R"({{"id":"agt_{:06}","name":"Agent number {}","status":"{}","created_at":"2024-05-01T10:20:30Z",)"
                    R"("credits":{}.25,"active":{},"channel_count":{},"model":"model-{}"}})",
                    i, i, i % 3 ? "active" : "paused", i * 7, i % 2 ? "true" : "false", i % 9, i % 4);
  }
  body += ']';
  return body;
}

// Counts what is written and throws it away; reports `fd` as its file so that
// the null device makes it a terminal.
class CountingBuf : public std::streambuf, public vl::cli::FileDescriptorBuf {
 public:
  explicit CountingBuf(int fd) : fd_(fd) {}
  int fd() const override { return fd_; }
  size_t bytes = 0;

 protected:
  // Bulk writes are counted by their length and reported as fully written, so the printer never
  // sees a short write.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<size_t>(n);
    return n;
  }
  // The stream has no buffer of its own, so single characters come through here. End-of-file is
  // not counted, and a non-eof value is returned so the stream does not fail.
  int_type overflow(int_type ch) override {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) ++bytes;
    return traits_type::not_eof(ch);
  }

 private:
  int fd_;
};

template <class Print>
void runPrint(benchmark::State& state, int fd, Print print) {
  // The body is built on the first call and then shared by all four benchmarks. That happens
  // before the timed loop, so building it is never timed.
  static const std::string body = listBody();
  size_t total = 0;
  for (auto _ : state) {
    // A new buffer is made each iteration, so `bytes` starts at zero and `total` adds one printout
    // per round.
    CountingBuf buf(fd);
    std::ostream out(&buf);
    vl::Error err = print(out, body);
    if (err) state.SkipWithError(err.message().c_str());
    total += buf.bytes;
  }
  // The byte count is summed over all iterations, and the library divides it by the elapsed time.
  // For example, 3 rounds of 12 MB each report 36 MB over the total time.
  state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_IndentedJSON(benchmark::State& state) {
  runPrint(state, -1, [](std::ostream& out, const std::string& body) {
    std::ostringstream notes;
    // Notes written to the side stream are dropped, so only the main output counts toward the
    // bytes.
    return vl::cli::printOutputWithFlags(out, body, {.asJSON = true}, notes);
  });
}

void BM_SelectedJSON(benchmark::State& state) {
  runPrint(state, -1, [](std::ostream& out, const std::string& body) {
    std::ostringstream notes;
    // Only the id field is kept. Compared with BM_IndentedJSON, this shows what the field
    // selection costs against the size of the output it saves.
    return vl::cli::printOutputWithFlags(out, body, {.asJSON = true, .selectFields = "id"}, notes);
  });
}

void BM_CSV(benchmark::State& state) {
  runPrint(state, -1, [](std::ostream& out, const std::string& body) {
    std::ostringstream notes;
    return vl::cli::printOutputWithFlags(out, body, {.csv = true}, notes);
  });
}

void BM_Table(benchmark::State& state) {
  // This descriptor is only returned by fd(). Nothing is written to it, because CountingBuf
  // discards every byte.
  int devNull = open("/dev/null", O_WRONLY);
  runPrint(state, devNull, [](std::ostream& out, const std::string& body) {
    std::ostringstream notes;
    return vl::cli::printOutput(out, body, false, notes);
  });
  close(devNull);
}

}  // namespace

BENCHMARK(BM_IndentedJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectedJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
