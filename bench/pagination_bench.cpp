// --all over a local server: 1 to 100 pages of 100 objects each, through the
// client. The time should grow linearly with the pages, and the memory held at
// the peak of a call should stay under 3x the size of the merged result.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

#include <fmt/core.h>

#include "cli/pagination.h"
#include "client/client.h"
#include "support/fake_server.h"

// Every allocation of the process is counted, so a call's peak can be compared
// with the size of what it returns.
namespace {
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};
// The header sits in front of each block and holds the requested size for countedFree. Its width
// equals the strictest fundamental alignment, so the pointer handed out stays as aligned as
// malloc's.
constexpr size_t kHeader = alignof(std::max_align_t);

// Asks malloc for the size plus the header. For example, with a 16-byte header, new(40) mallocs 56
// bytes and returns block + 16. The new live total is then checked against the peak.
void* countedAlloc(size_t size) {
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  size_t live = gLive.fetch_add(size) + size;
  // This raises gPeak to `live` only if `live` is higher. When the exchange fails, `peak` is
  // reloaded with the current value and the test is repeated. So a concurrent allocation that set
  // a higher peak is never overwritten with a lower one.
  for (size_t peak = gPeak.load(); live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return block + kHeader;
}

void countedFree(void* p) {
  if (!p) return;
  char* block = static_cast<char*>(p) - kHeader;
  // Subtracts exactly the size that was recorded at allocation, so gLive returns to its earlier
  // value.
  gLive.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}
}  // namespace

// Replacing the global operators routes every new and delete in the process through the counters.
void* operator new(size_t size) { return countedAlloc(size); }
void* operator new[](size_t size) { return countedAlloc(size); }
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
// The sized forms ignore the size they are given and read the one stored in the header.
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

constexpr int kItemsPerPage = 100;
constexpr int kMaxPages = 100;

// Item numbers continue across pages. For page 3, i = 0 gives n = (3 - 1) * 100 + 0 = 200.
std::string pageBody(int page, int lastPage) {
  std::string body = "{\"data\":[";
  for (int i = 0; i < kItemsPerPage; ++i) {
    int n = (page - 1) * kItemsPerPage + i;
    if (i > 0) body += ',';
    body +=
        fmt::format(R"({{"id":"itm_{:06}","name":"Item number {}","status":"{}","created_at":"2024-05-01T10:20:30Z",)"
                    R"("credits":{}.25,"active":{},"tags":["a","b"],"owner":{{"id":{},"name":"Owner {}"}}}})",
                    n, n, n % 3 ? "active" : "paused", n * 7, n % 2 ? "true" : "false", 900000000000000000 + n, n % 9);
  }
  body += "],\"total\":10000";
  // next_cursor is the next page number, and it appears only before the last page. At page ==
  // lastPage it is left out, and that is where the client's paging stops.
  if (page < lastPage) body += fmt::format(",\"next_cursor\":\"{}\"", page + 1);
  return body + "}";
}

// Pages by the "cursor" query value; the "last" query value says where the collection ends.
vl::testsupport::FakeServer& server() {
  // The server is created on first use and never deleted, so every Arg value shares one instance
  // for the whole process.
  static vl::testsupport::FakeServer* s = [] {
    auto* srv = new vl::testsupport::FakeServer();
    srv->onHandler("GET", "/v2/items", [](const httplib::Request& req, httplib::Response& res) {
      // With no cursor the request is for page 1. Later requests carry the number that came back
      // in next_cursor.
      int page = req.has_param("cursor") ? std::atoi(req.get_param_value("cursor").c_str()) : 1;
      int last = std::atoi(req.get_param_value("last").c_str());
      res.set_content(pageBody(page, last), "application/json");
    });
    return srv;
  }();
  return *s;
}

void BM_PaginatedGetAll(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  auto cfg = std::make_shared<vl::config::Config>();
  cfg->BaseURL = server().url();
  cfg->VelmoraApiToken = "bench-token-123456";
  auto c = vl::client::New(cfg, std::chrono::seconds(30), 0);
  c->NoCache = true;
  const vl::cli::headerGetter getter = vl::cli::headerGetterOf(*c);
  const vl::cli::paginationSpec spec{.Path = "/v2/items",
                                     .All = true,
                                     .CursorParam = "cursor",
                                     .Kind = "cursor",
                                     .LimitParam = "limit",
                                     .NextCursorPath = "next_cursor"};
  // "last" travels with every request and tells the server which page ends the collection.
  const vl::client::Params params = {{"last", std::to_string(pages)}};
  size_t resultBytes = 0;
  double peakRatio = 0;
  for (auto _ : state) {
    // The log is cleared before the baseline is taken, so earlier iterations' entries do not add
    // to the memory counted.
    server().clearLog();
    std::ostringstream events;
    const size_t before = gLive.load();
    // Resetting the peak to the current live total means that peak minus before measures only what
    // this call added at its highest point.
    gPeak.store(before);
    auto body = vl::cli::paginatedGet(vl::Context(), getter, spec, params, events);
    if (!body.ok()) {
      state.SkipWithError(body.error().message().c_str());
      break;
    }
    resultBytes = body->size();
    // Divides that rise by the result size. For example, a 2.4 MiB peak rise for a 1 MiB result
    // gives 2.4. Only the last iteration's values are reported.
    peakRatio = static_cast<double>(gPeak.load() - before) / static_cast<double>(resultBytes);
    benchmark::DoNotOptimize(body);
  }
  state.SetComplexityN(pages);
  state.counters["result_KiB"] = static_cast<double>(resultBytes) / 1024;
  state.counters["peak_over_result"] = peakRatio;
  // With the iteration-invariant rate, pages / 1000 is multiplied by the iterations and divided by
  // the seconds, giving pages per millisecond. Inverting it gives milliseconds per page. For
  // example, 10 pages in 20 ms gives 0.5 pages per ms, which is 2 ms per page.
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(pages) / 1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The page counts are spread from 1 to kMaxPages so that the O(N) fit can check that time grows
// linearly.
BENCHMARK(BM_PaginatedGetAll)
    ->Arg(1)
    ->Arg(10)
    ->Arg(25)
    ->Arg(50)
    ->Arg(kMaxPages)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
