// Throughput of the JSON layer on a generated 10 MB body of API-like objects.
#include <cstdint>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "json/json.h"

namespace {

// A deterministic pseudo-random source, so every run measures the same document.
struct Lcg {
  // Fixed seed, so document() produces the same text on every run.
  uint64_t state = 88172645463325252ull;
  // One multiply-add step, then the state's top 31 bits reduced modulo `bound`; `bound` must not
  // be zero.
  uint32_t next(uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % bound;
  }
};

std::string agent(Lcg& rng, int i) {
  // Escaped quotes, an escaped newline and multibyte UTF-8 bytes, so the string paths get more
  // than plain ASCII.
  static const char* const kTexts[] = {
      "Atendimento ao cliente \xE2\x80\x94 ol\xC3\xA1, como posso ajudar? \xF0\x9F\x98\x80",
      "Responde d\xC3\xBAvidas sobre pedidos & entregas <24h>",
      "Sales assistant for the \\\"spring\\\" campaign\\nsecond line",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88",
  };
  // The id is padded to eight digits (i = 7 gives "agt_00000007"), and maxTokens is 256 shifted by
  // 0 to 4, so one of 256, 512, 1024, 2048 or 4096.
  return fmt::format(
      R"({{"id":"agt_{:08d}","name":"Agent {}","workspaceId":"ws_{}","active":{},"credits":{}.{:02d},)"
      R"("createdAt":"2024-{:02d}-{:02d}T12:{:02d}:00Z","settings":{{"model":"model-{}","temperature":0.{},)"
      R"("maxTokens":{},"languages":["pt-BR","en-US"],"features":{{"emoji":{},"handoff":true,"limit":null}}}},)"
      R"("description":"{}","tags":["support","tier-{}"],"stats":{{"chats":{},"messages":{},"rate":{}e-2}}}})",
      i, i, rng.next(50), rng.next(2) ? "true" : "false", rng.next(100000), rng.next(100), 1 + rng.next(12),
      1 + rng.next(28), rng.next(60), rng.next(5), rng.next(10), 256 << rng.next(5), rng.next(2) ? "true" : "false",
      kTexts[rng.next(4)], rng.next(3), rng.next(10000), rng.next(1000000), rng.next(1000));
}

const std::string& document() {
  static const std::string doc = [] {
    Lcg rng;
    std::string s = R"({"results":[)";
    // The size is checked before each object is added, so the body stops just past 10,000,000
    // bytes, with the closing text added after that.
    for (int i = 0; s.size() < 10 * 1000 * 1000; ++i) {
      if (i > 0) s += ',';
      s += agent(rng, i);
    }
    s += R"(],"page":1,"hasMore":false})";
    return s;
  }();
  return doc;
}

// DoNotOptimize keeps the op's result alive so the work is not dropped; bytes processed are
// iterations times the input's size, which gives the throughput.
void run(benchmark::State& state, const std::string& input, auto op) {
  for (auto _ : state) benchmark::DoNotOptimize(op(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

// Parsing alone: freeing the tree afterwards is left out of the time.
void BM_Parse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    // Held by pointer so that reset() can free the tree while timing is paused, instead of at the
    // end of the timed loop body.
    auto parsed = std::make_unique<vl::Result<vl::json::Value>>(vl::json::parse(doc));
    state.PauseTiming();
    parsed.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void BM_ParseAndFree(benchmark::State& state) {
  // The parse result is a temporary destroyed inside the lambda, so freeing the tree is part of
  // the time here.
  run(state, document(), [](const std::string& s) { return vl::json::parse(s).ok(); });
}

void BM_Valid(benchmark::State& state) {
  run(state, document(), [](const std::string& s) { return vl::json::valid(s); });
}

void BM_IndentRaw(benchmark::State& state) {
  run(state, document(), [](const std::string& s) { return vl::json::indentRaw(s).ok(); });
}

void BM_CompactRawOfIndented(benchmark::State& state) {
  // Built once on the first call, before the timed loop starts.
  static const std::string indented = *vl::json::indentRaw(document());
  run(state, indented, [](const std::string& s) { return vl::json::compactRaw(s).ok(); });
}

void BM_WriteSorted(benchmark::State& state) {
  // Parsed once, outside the timed loop; throughput is still counted against the compact
  // document's size.
  static const vl::json::Value value = *vl::json::parse(document());
  run(state, document(), [](const std::string&) { return vl::json::write(value).size(); });
}

// The path that indents a large answer onto the output: a document that is an
// object (0) and the list inside it (1).
void BM_IndentRawTo(benchmark::State& state) {
  static const std::string list = [] {
    const std::string& doc = document();
    // From the first '[' through the last ']': the "results" array without the object around it.
    const size_t open = doc.find('[');
    return doc.substr(open, doc.rfind(']') + 1 - open);
  }();
  const std::string& input = state.range(0) == 0 ? document() : list;
  size_t written = 0;
  // The sink only counts the bytes it receives, so the output is never held in memory.
  const vl::json::TextSink sink = [&written](std::string_view piece) { written += piece.size(); };
  run(state, input, [&](const std::string& s) { return !vl::json::indentRawTo(s, "  ", sink); });
  benchmark::DoNotOptimize(written);
}

// The sorted indenting of a raw body against decoding it and writing the tree.
void BM_IndentSortedRawTo(benchmark::State& state) {
  size_t written = 0;
  const vl::json::TextSink sink = [&written](std::string_view piece) { written += piece.size(); };
  run(state, document(), [&](const std::string& s) { return !vl::json::indentSortedRawTo(s, sink); });
  benchmark::DoNotOptimize(written);
}

void BM_ParseAndWriteIndentedSorted(benchmark::State& state) {
  run(state, document(),
      [](const std::string& s) { return vl::json::write(*vl::json::parse(s), {.indent = true}).size(); });
}

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Valid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactRawOfIndented)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSorted)->Unit(benchmark::kMillisecond);
// Argument 0 indents the whole document, 1 only the list inside it.
BENCHMARK(BM_IndentRawTo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndentSortedRawTo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWriteIndentedSorted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
