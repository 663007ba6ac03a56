// How long the simulated desktop takes to load: a large tree, and the bundled demo scene that
// every start without KEMU_SCENE pays for.
#include <benchmark/benchmark.h>

#include "platform/sim/desktop.h"
#include "support/harness.h"

namespace {

using kemu::Json;
using kemu::platform::sim::Desktop;

// 20 000 elements: 200 windows of 99 elements each below one application.
std::string largeScene() {
  Json windows = Json::array();
  int n = 0;
  for (int w = 0; w < 200; ++w) {
    Json rows = Json::array();
    for (int r = 0; r < 98; ++r) {
      rows.push_back({{"id", "e" + std::to_string(n++)},
                      {"AXRole", "AXStaticText"},
                      {"AXValue", "row " + std::to_string(r)},
                      {"frame", {10, r * 20, 200, 20}}});
    }
    windows.push_back({{"AXRole", "AXWindow"}, {"frame", {0, 0, 800, 600}}, {"children", rows}});
  }
  Json scene{{"apps", {{{"pid", 1}, {"ax", {{"children", windows}}}}}}};
  return scene.dump();
}

void BM_LoadLargeScene(benchmark::State& state) {
  std::string text = largeScene();
  for (auto _ : state) {
    std::string error;
    auto desktop = Desktop::fromSceneText(text, "/tmp", {}, error);
    if (!desktop) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(desktop);
  }
}
BENCHMARK(BM_LoadLargeScene)->Unit(benchmark::kMillisecond);

void BM_LoadDemoScene(benchmark::State& state) {
  std::string path = kemu::testing::sourcePath("scenes/demo.json");
  for (auto _ : state) {
    std::string error;
    auto desktop = Desktop::fromFile(path, {}, error);
    if (!desktop) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(desktop);
  }
}
BENCHMARK(BM_LoadDemoScene)->Unit(benchmark::kMillisecond);

}  // namespace
