// Throughput of the protocol spine: requests piped through the real binary, the parsing of one
// request, and the writing of one very large reply beside a plain memory copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <thread>

#include "host/wire.h"
#include "support/harness.h"

namespace {

using kemu::testing::Agent;

void BM_LineModeUnknownCommands(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string batch;
  for (int i = 0; i < count; ++i) batch += R"({"cmd":"nope","id":)" + std::to_string(i) + "}\n";
  for (auto _ : state) {
    Agent agent({.effectLog = false});
    // Written from a thread of its own while the replies are read, as a controller must: the
    // agent reads only so far ahead of its answers.
    std::thread writer([&] { agent.sendRaw(batch); });
    for (int i = 0; i < count; ++i) {
      if (!agent.readRawLine(30)) state.SkipWithError("missing reply");
    }
    writer.join();
  }
  state.counters["replies/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineModeUnknownCommands)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parsing alone: a typical request, and one with a large nested argument.
void BM_ParseRequest(benchmark::State& state) {
  std::string line =
      state.range(0) == 0
          ? std::string(R"({"cmd":"click","x":512.5,"y":300,"any":false,"id":12345})")
          : [] {
              kemu::Json items = kemu::Json::array();
              for (int i = 0; i < 20000; ++i) {
                items.push_back({{"k", "key" + std::to_string(i)}, {"v", {i, 0.5, true, nullptr}}});
              }
              return kemu::Json{{"cmd", "x"}, {"id", 1}, {"items", items}}.dump();
            }();
  for (auto _ : state) {
    kemu::wire::ParsedRequest parsed = kemu::wire::parseRequest(line);
    benchmark::DoNotOptimize(parsed.request.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ParseRequest)->Arg(0)->Arg(1);

void BM_SerialiseSixteenMegabyteString(benchmark::State& state) {
  kemu::Json reply = {{"ok", true}, {"png", std::string(16 << 20, 'A')}};
  for (auto _ : state) {
    std::string line = kemu::wire::serializeLine(reply);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_SerialiseSixteenMegabyteString)->Unit(benchmark::kMillisecond);

void BM_MemcpySixteenMegabytes(benchmark::State& state) {
  std::string from(16 << 20, 'A');
  std::string to(16 << 20, '\0');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * (16 << 20));
}
BENCHMARK(BM_MemcpySixteenMegabytes)->Unit(benchmark::kMillisecond);

}  // namespace
