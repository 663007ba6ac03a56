// The window scan's pixel analysis on a full-size Retina window, and text recognition of a
// rendered chat list: the agent's kept engines against the tesseract command, alone and taking
// turns, and memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "ocr/ocr.h"
#include "ocr/rendered_text.h"
#include "platform/imaging/imaging.h"
#include "platform/sim/chat_render.h"
#include "platform/tesseract/tesseract_recognizer.h"
#include "support/in_process.h"
#include "support/scene.h"
#include "vision/incoming.h"
#include "vision/scan.h"

namespace kemu {
namespace {

// "scan" without text: the analysis of a 2880 × 1800 capture (1440 × 900 points at 2×).
void BM_ScanAnalysis(benchmark::State& state) {
  Json description = {{"chats", Json::array()}, {"messages", Json::array()}};
  for (int i = 0; i < 12; ++i) {
    description["chats"].push_back(
        {{"name", "Chat " + std::to_string(i)}, {"preview", "hello"}, {"unread", i % 3}});
    description["messages"].push_back(
        {{"side", i % 2 ? "out" : "in"}, {"text", "Message number " + std::to_string(i)}});
  }
  std::string error;
  auto rendered = platform::sim::renderChat(description, 2880, 1800, 2.0, error);
  if (!rendered) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto pix = vision::pixFromImage(rendered->image);
  const double s = 2.0;
  for (auto _ : state) {
    vision::LayoutResult result = vision::incomingItems(*pix, s, 0, true);
    const auto* layout = std::get_if<vision::ChatLayout>(&result);
    if (layout == nullptr) {
      state.SkipWithError("no layout");
      return;
    }
    const int64_t chatLeft = layout->chatLeft, inputTop = layout->inputTop;
    int64_t nav = vision::navRight(*pix, s);
    benchmark::DoNotOptimize(vision::regionHash(*pix, nav, 100, chatLeft, pix->h));
    benchmark::DoNotOptimize(vision::regionHash(*pix, chatLeft, 0, pix->w, inputTop));
    benchmark::DoNotOptimize(vision::redBlobs(*pix, chatLeft, 80));
  }
}
BENCHMARK(BM_ScanAnalysis)->Unit(benchmark::kMillisecond);

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Bytes the allocator has handed out and not taken back: what a leak makes grow, unlike the
// resident size, which also holds the allocator's free pools.
double heapInUseMb() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

// ocrLines with the real recogniser, on the services of an in-process simulated desktop.
struct Recognition {
  Recognition() {
    auto rendered = testing::renderText(testing::mixedChatLines(), 300, 520, 2.0);
    image = std::make_shared<platform::Image>(std::move(rendered.image));
  }
  std::vector<ocr::Line> run() { return ocr::ocrLines(desk.ctx(), image, {0, 0, 300, 520}, {}); }

  std::unique_ptr<platform::TextRecognizer> recognizer = platform::makeTesseractRecognizer();
  testing::InProcess desk{testing::scene::desktop(), {.recognizer = recognizer.get()}};
  platform::ImagePtr image;
};

// Second and later requests: the engines are loaded by the first one, outside the timing.
void BM_RecognizeChatList(benchmark::State& state) {
  Recognition r;
  const double before = residentMb();
  r.run();
  const double afterFirst = residentMb();
  for (auto _ : state) benchmark::DoNotOptimize(r.run());
  state.counters["rss_before_mb"] = before;
  state.counters["rss_first_mb"] = afterFirst;
  state.counters["rss_end_mb"] = residentMb();
}
BENCHMARK(BM_RecognizeChatList)->Unit(benchmark::kMillisecond)->Iterations(10);

// Memory over 300 requests after the first, read every 100: a leak keeps climbing, the
// allocator's pools level off.
void BM_RecognitionMemory(benchmark::State& state) {
  for (auto _ : state) {
    Recognition r;
    r.run();
    state.counters["rss_first_mb"] = residentMb();
    state.counters["heap_first_mb"] = heapInUseMb();
    for (int round = 1; round <= 3; ++round) {
      for (int i = 0; i < 100; ++i) r.run();
      const std::string after = "_after_" + std::to_string(round * 100) + "_mb";
      state.counters["rss" + after] = residentMb();
      state.counters["heap" + after] = heapInUseMb();
    }
  }
}
BENCHMARK(BM_RecognitionMemory)->Unit(benchmark::kSecond)->Iterations(1);

// The same image through the tesseract command, once per language list.
struct CommandPair {
  CommandPair() {
    auto rendered = testing::renderText(testing::mixedChatLines(), 300, 520, 2.0);
    auto png = platform::makeImaging()->encodePng(rendered.image);
    if (!png) return;
    std::string path = dir.file("chat.png");
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->data()),
              static_cast<std::streamsize>(png->size()));
    zh = "tesseract " + path + " - -l chi_sim+eng --oem 1 >/dev/null 2>&1";
    ru = "tesseract " + path + " - -l rus+eng --oem 1 >/dev/null 2>&1";
  }
  bool run() const {
    return !zh.empty() && std::system(zh.c_str()) == 0 && std::system(ru.c_str()) == 0;
  }

  testing::TempDir dir;
  std::string zh, ru;
};

void BM_TesseractCommandTwice(benchmark::State& state) {
  CommandPair command;
  for (auto _ : state) {
    if (!command.run()) {
      state.SkipWithError("the tesseract command failed");
      break;
    }
  }
}
BENCHMARK(BM_TesseractCommandTwice)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two side by side, one request and one command pair taking turns, so that both see the
// same load on the machine: "times_faster" is the command pair's time over the request's.
void BM_RecognitionAgainstCommand(benchmark::State& state) {
  Recognition r;
  CommandPair command;
  r.run();
  using Clock = std::chrono::steady_clock;
  Clock::duration agent{}, pair{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(r.run());
    const auto t1 = Clock::now();
    if (!command.run()) {
      state.SkipWithError("the tesseract command failed");
      return;
    }
    agent += t1 - t0;
    pair += Clock::now() - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["agent_ms"] = std::chrono::duration<double, std::milli>(agent).count() / n;
  state.counters["command_ms"] = std::chrono::duration<double, std::milli>(pair).count() / n;
  state.counters["times_faster"] =
      std::chrono::duration<double>(pair) / std::chrono::duration<double>(agent);
}
BENCHMARK(BM_RecognitionAgainstCommand)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
}  // namespace kemu
