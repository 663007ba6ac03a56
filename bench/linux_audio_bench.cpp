// Per-application audio on the real sound server: how soon a capture hears an application that
// starts playing after the capture started, and how much of a one-second tone it keeps. Skipped
// without a test desktop (DISPLAY unset).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "linux/support/desktop.h"
#include "platform/linux/services.h"
#include "support/temp_dir.h"

namespace {

namespace desk = kemu::testing::linux_desktop;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 16000;
constexpr float kLoud = 0.1f;

struct Heard {
  std::mutex lock;
  std::optional<Clock::time_point> firstLoud;
  size_t loudSpan = 0;  // samples from the first loud one to the last
  size_t seen = 0;
  std::optional<size_t> first;
  void add(std::span<const uint8_t> bytes) {
    std::lock_guard guard(lock);
    const auto* samples = reinterpret_cast<const float*>(bytes.data());
    for (size_t i = 0; i < bytes.size() / sizeof(float); ++i, ++seen) {
      if (std::abs(samples[i]) <= kLoud) continue;
      if (!first) {
        first = seen;
        firstLoud = Clock::now();
      }
      loudSpan = seen - *first + 1;
    }
  }
};

// One iteration: a capture of a player that starts only after the capture (the on-the-fly
// attach a recording depends on), timed from the player's start to the first loud sample; the
// counters are the worst first-audio delay and the least share of the tone captured.
void BM_CaptureAToneThatStartsLater(benchmark::State& state) {
  if (!desk::display()) {
    state.SkipWithError("no test desktop (DISPLAY unset)");
    return;
  }
  kemu::testing::TempDir dir;
  std::string tone = dir.file("tone.wav");
  desk::writeTone(tone, 700, 1.0);
  auto audio = kemu::platform::linuxdesk::makeAudio();
  double worstFirst = 0, leastShare = 1;
  for (auto _ : state) {
    // The shell waits on a pipe, so the capture is running before anything plays.
    desk::Child player({"sh", "-c", "read go; exec paplay " + tone});
    Heard heard;
    auto stream = audio->createStream(
        {.application = static_cast<kemu::platform::Pid>(player.pid()), .sampleRate = kRate});
    audio->addOutput(stream, [&heard](std::span<const uint8_t> b) { heard.add(b); });
    audio->start(stream, [](std::optional<std::string>) {});
    auto go = Clock::now();
    player.writeLine("go");
    player.wait(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    audio->stop(stream, nullptr);
    std::lock_guard guard(heard.lock);
    double first =
        heard.firstLoud ? std::chrono::duration<double>(*heard.firstLoud - go).count() : 10.0;
    state.SetIterationTime(first);
    worstFirst = std::max(worstFirst, first);
    leastShare = std::min(leastShare, heard.loudSpan / static_cast<double>(kRate));
  }
  state.counters["first_audio_max_ms"] = worstFirst * 1000;
  state.counters["tone_captured_min"] = leastShare;
}
BENCHMARK(BM_CaptureAToneThatStartsLater)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

// The same delay for a player whose stream already exists when the capture starts: timed from
// the start call to the first loud sample.
void BM_CaptureAToneAlreadyPlaying(benchmark::State& state) {
  if (!desk::display()) {
    state.SkipWithError("no test desktop (DISPLAY unset)");
    return;
  }
  kemu::testing::TempDir dir;
  std::string tone = dir.file("tone.wav");
  desk::writeTone(tone, 500, 1.5);
  auto audio = kemu::platform::linuxdesk::makeAudio();
  double worstFirst = 0;
  for (auto _ : state) {
    desk::Child player({"paplay", tone});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Heard heard;
    auto stream = audio->createStream(
        {.application = static_cast<kemu::platform::Pid>(player.pid()), .sampleRate = kRate});
    audio->addOutput(stream, [&heard](std::span<const uint8_t> b) { heard.add(b); });
    auto begun = Clock::now();
    audio->start(stream, [](std::optional<std::string>) {});
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard guard(heard.lock);
        if (heard.firstLoud) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    audio->stop(stream, nullptr);
    std::lock_guard guard(heard.lock);
    double first =
        heard.firstLoud ? std::chrono::duration<double>(*heard.firstLoud - begun).count() : 10.0;
    state.SetIterationTime(first);
    worstFirst = std::max(worstFirst, first);
  }
  state.counters["first_audio_max_ms"] = worstFirst * 1000;
}
BENCHMARK(BM_CaptureAToneAlreadyPlaying)
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
