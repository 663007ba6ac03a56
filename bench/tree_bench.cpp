// "tree" of an application with 20 000 elements on the simulated desktop: the dump and its
// serialisation in-process, with every platform call counted, beside the cost of only reading
// the same elements; and the same request through the real binary, beside another build's binary
// (KEMU_BENCH_BASELINE, the path of its kemu) when one is named.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ax/dump.h"
#include "core/elements.h"
#include "host/wire.h"
#include "platform/sim/desktop.h"
#include "support/harness.h"

namespace {

using kemu::Json;
namespace platform = kemu::platform;

// 1 window, 200 rows, 99 cells a row: 20 001 elements below the application element.
Json bigScene() {
  Json rows = Json::array();
  for (int r = 0; r < 200; ++r) {
    Json cells = Json::array();
    for (int c = 0; c < 99; ++c) {
      cells.push_back({{"AXRole", "AXStaticText"},
                       {"AXValue", "message " + std::to_string(r * 99 + c)},
                       {"frame", {100 + c * 8.25, 60 + r * 20.05, 8, 20}},
                       {"actions", {"AXShowMenu"}}});
    }
    rows.push_back({{"AXRole", "AXRow"}, {"AXTitle", "row"}, {"children", std::move(cells)}});
  }
  Json window{{"AXRole", "AXWindow"},
              {"AXTitle", "WeChat"},
              {"frame", {100, 60, 900, 700}},
              {"children", std::move(rows)}};
  return Json{{"apps",
               {{{"pid", 501},
                 {"bundle", "com.tencent.xinWeChat"},
                 {"name", "WeChat"},
                 {"ax", {{"children", {window}}}}}}}};
}

// Passes every call on and counts it by kind.
class CountingAccessibility final : public platform::Accessibility {
 public:
  explicit CountingAccessibility(platform::Accessibility& inner) : inner_(inner) {}
  std::map<std::string, int64_t> counts;

  bool isProcessTrusted(bool prompt) override { return inner_.isProcessTrusted(prompt); }
  platform::Element application(platform::Pid pid) override { return inner_.application(pid); }
  platform::Element systemWide() override { return inner_.systemWide(); }
  platform::AxResult<platform::AxValue> copyAttribute(const platform::Element& e,
                                                      std::string_view name) override {
    ++counts[name == "AXChildren" ? "children" : "attribute"];
    return inner_.copyAttribute(e, name);
  }
  std::vector<platform::AxResult<platform::AxValue>> copyAttributes(
      const platform::Element& e, std::span<const std::string_view> names) override {
    ++counts["batch"];
    counts["batched"] += static_cast<int64_t>(names.size());
    return inner_.copyAttributes(e, names);
  }
  platform::AxResult<std::vector<std::string>> copyAttributeNames(
      const platform::Element& e) override {
    ++counts["names"];
    return inner_.copyAttributeNames(e);
  }
  platform::AxResult<std::vector<std::string>> copyActionNames(
      const platform::Element& e) override {
    ++counts["actions"];
    return inner_.copyActionNames(e);
  }
  platform::AxError setAttribute(const platform::Element& e, std::string_view name,
                                 const platform::AxValue& value) override {
    ++counts["write"];
    return inner_.setAttribute(e, name, value);
  }
  platform::AxError performAction(const platform::Element& e, std::string_view action) override {
    return inner_.performAction(e, action);
  }
  platform::AxResult<platform::Element> elementAtPosition(const platform::Element& app, float x,
                                                          float y) override {
    return inner_.elementAtPosition(app, x, y);
  }
  platform::AxResult<platform::Pid> pidOf(const platform::Element& e) override {
    return inner_.pidOf(e);
  }
  uint64_t hashOf(const platform::Element& e) override { return inner_.hashOf(e); }

 private:
  platform::Accessibility& inner_;
};

void BM_TreeOfTwentyThousandElements(benchmark::State& state) {
  std::string error;
  auto desktop = platform::sim::Desktop::fromScene(bigScene(), ".", {}, error);
  if (!desktop) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::Platform& real = desktop->platform();
  CountingAccessibility counting(real.ax);
  platform::Platform os{counting,   real.workspace, real.windows,   real.events, real.pasteboard,
                        real.files, real.capture,   real.audio,     real.text,   real.imaging,
                        real.clock, real.system,    real.identities};
  kemu::State tables;
  kemu::Context ctx{os, tables, [](const Json&) {}};
  const Json request{{"cmd", "tree"}};
  int64_t nodes = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    Json reply = kemu::ax::cmdTree(ctx, request);
    std::string line = kemu::wire::serializeLine(reply);
    nodes = reply["nodes"].get<int64_t>();
    bytes = line.size();
    benchmark::DoNotOptimize(line.data());
  }
  auto perNode = [&](const char* kind) {
    return static_cast<double>(counting.counts[kind]) /
           (static_cast<double>(nodes) * static_cast<double>(state.iterations()));
  };
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
  // Each call is one round trip to the application on a real desktop.
  state.counters["ax_calls/node"] = perNode("attribute") + perNode("children") + perNode("batch") +
                                    perNode("actions") + perNode("names");
  state.counters["batches/node"] = perNode("batch");
  state.counters["batched_attrs/node"] = perNode("batched");
  state.counters["attr_reads/node"] = perNode("attribute");
  state.counters["action_reads/node"] = perNode("actions");
  state.counters["children_reads/node"] = perNode("children");
  state.counters["writes/tree"] =
      static_cast<double>(counting.counts["write"]) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TreeOfTwentyThousandElements)->Unit(benchmark::kMillisecond);

// The floor under the dump: the same platform calls for every element (one batch of attributes,
// the action names), nothing written.
void BM_ReadingTwentyThousandElements(benchmark::State& state) {
  std::string error;
  auto desktop = platform::sim::Desktop::fromScene(bigScene(), ".", {}, error);
  if (!desktop) {
    state.SkipWithError(error.c_str());
    return;
  }
  kemu::State tables;
  kemu::Context ctx{desktop->platform(), tables, [](const Json&) {}};
  constexpr std::string_view kNames[] = {"AXRole",    "AXSubrole", "AXTitle",    "AXDescription",
                                         "AXValue",   "AXHelp",    "AXPosition", "AXSize",
                                         "AXFocused", "AXChildren"};
  int64_t nodes = 0;
  for (auto _ : state) {
    nodes = 0;
    std::vector<platform::Element> pending{ctx.os.ax.application(501)};
    while (!pending.empty()) {
      platform::Element e = std::move(pending.back());
      pending.pop_back();
      ++nodes;
      auto values = kemu::ax::attrs(ctx, e, kNames);
      auto actions = ctx.os.ax.copyActionNames(e);
      benchmark::DoNotOptimize(actions);
      for (auto& kid : kemu::ax::elementsOf(std::move(values.back()))) {
        pending.push_back(std::move(kid));
      }
    }
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_ReadingTwentyThousandElements)->Unit(benchmark::kMillisecond);

// The whole road through the binary: request line in, reply line out, read as a controller
// reads it. Argument 1 runs the baseline binary instead of this build's.
void BM_TreeOfTwentyThousandElementsThroughTheAgent(benchmark::State& state) {
  kemu::testing::Options options{.scene = bigScene(), .effectLog = false};
  if (state.range(0) == 1) {
    const char* baseline = std::getenv("KEMU_BENCH_BASELINE");
    if (baseline == nullptr || *baseline == '\0') {
      state.SkipWithError("KEMU_BENCH_BASELINE names no binary");
      return;
    }
    options.binary = baseline;
  }
  kemu::testing::Agent agent(options);
  size_t bytes = 0;
  for (auto _ : state) {
    agent.sendLine(R"({"cmd":"tree","id":1})");
    auto line = agent.readRawLine(60);
    if (!line) {
      state.SkipWithError("no reply");
      return;
    }
    bytes = line->size();
    benchmark::DoNotOptimize(line->data());
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_TreeOfTwentyThousandElementsThroughTheAgent)
    ->ArgName("baseline")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
