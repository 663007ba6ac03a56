// Costs of a recording: converting the capture's buffers, wrapping a long recording as WAV, and
// a whole "record" of a two-second message through the real binary in virtual time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/grab.h"
#include "audio/wav.h"
#include "support/harness.h"
#include "support/scene.h"

namespace {

namespace scene = kemu::testing::scene;

// 13 seconds of 20 ms buffers: the longest listening of a default recording.
void BM_ReceiveThirteenSeconds(benchmark::State& state) {
  std::vector<float> samples(320);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(0.1f * i) * 0.5f;
  std::vector<uint8_t> buffer(samples.size() * sizeof(float));
  std::memcpy(buffer.data(), samples.data(), buffer.size());
  for (auto _ : state) {
    kemu::audio::AudioGrab grab;
    for (int i = 0; i < 650; ++i) grab.receive(buffer);
    benchmark::DoNotOptimize(grab.take().peak);
  }
  state.SetItemsProcessed(state.iterations() * 650 * 320);
}
BENCHMARK(BM_ReceiveThirteenSeconds)->Unit(benchmark::kMicrosecond);

void BM_WavOfThirteenSeconds(benchmark::State& state) {
  std::vector<uint8_t> pcm(13 * 32000, 0x11);
  for (auto _ : state) benchmark::DoNotOptimize(kemu::audio::wav(pcm)->data());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pcm.size()));
}
BENCHMARK(BM_WavOfThirteenSeconds)->Unit(benchmark::kMicrosecond);

void BM_RecordTwoSecondMessage(benchmark::State& state) {
  kemu::testing::Json s =
      scene::desktop({scene::wechat(scene::kWeChatPid, {scene::mainWindow(101)})},
                     {scene::window(101, scene::kWeChatPid, {100, 60, 900, 700})});
  s["audio"] = {{"clips",
                 {{{"rect", {420, 380, 120, 40}},
                   {"delay", 0.3},
                   {"tone", {{"hz", 440}, {"amp", 0.5}, {"seconds", 2.0}}}}}}};
  kemu::testing::Agent agent({.scene = s, .effectLog = false});
  for (auto _ : state) {
    kemu::testing::Json reply = agent.request({{"cmd", "record"}, {"x", 480}, {"y", 400}}, 60);
    if (reply["ok"] != true) state.SkipWithError("no recording");
  }
}
BENCHMARK(BM_RecordTwoSecondMessage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
