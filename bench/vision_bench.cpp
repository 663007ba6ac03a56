// The incoming-item analysis on a full Retina WeChat window (2880 × 1800 pixels) beside one plain
// copy of the same buffer, so the two figures of one run can be compared.
#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>

#include "platform/sim/chat_render.h"
#include "vision/incoming.h"

namespace {

kemu::Json busyChat() {
  kemu::Json messages = kemu::Json::array();
  const char* texts[] = {"明天上午十点在三楼会议室开会，请大家准时参加。", "Хорошо, буду вовремя.",
                         "Sounds good, see you there!", "收到"};
  for (int i = 0; i < 30; ++i) {
    kemu::Json m = {{"side", i % 3 == 1 ? "out" : "in"}, {"text", texts[i % 4]}};
    if (i % 5 == 0) m["name"] = "李娜";
    if (i % 7 == 0) m = {{"side", "sys"}, {"text", "10:24"}};
    messages.push_back(m);
  }
  return {{"title", "项目组"}, {"messages", messages}};
}

const kemu::vision::Pix& window() {
  static const kemu::vision::Pix pix = [] {
    std::string error;
    auto drawn = kemu::platform::sim::renderChat(busyChat(), 2880, 1800, 2.0, error);
    if (!drawn) throw std::runtime_error(error);
    return kemu::vision::Pix{2880, 1800, std::move(drawn->image.rgba)};
  }();
  return pix;
}

void BM_IncomingItemsLimit50(benchmark::State& state) {
  const kemu::vision::Pix& pix = window();
  size_t found = 0;
  for (auto _ : state) {
    kemu::vision::LayoutResult result = kemu::vision::incomingItems(pix, 2.0, 50, false);
    if (const auto* layout = std::get_if<kemu::vision::ChatLayout>(&result)) {
      found = layout->items.size();
    }
    benchmark::DoNotOptimize(result);
  }
  state.counters["items"] = static_cast<double>(found);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pix.data.size()));
}
BENCHMARK(BM_IncomingItemsLimit50)->Unit(benchmark::kMillisecond);

void BM_MemcpyOfTheSameBuffer(benchmark::State& state) {
  const kemu::vision::Pix& pix = window();
  std::vector<uint8_t> to(pix.data.size());
  for (auto _ : state) {
    std::memcpy(to.data(), pix.data.data(), pix.data.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pix.data.size()));
}
BENCHMARK(BM_MemcpyOfTheSameBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
