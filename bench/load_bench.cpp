// Load: a long stream of mixed requests through the real binary in line mode, with the
// notification watch on while banners come and go. Every request must be answered exactly once
// and in order, events may only come as whole lines between replies, and resident memory must
// stay flat; the counters report what was seen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "support/scene.h"

namespace {

using kemu::testing::Agent;
using kemu::testing::Json;
using kemu::testing::residentKb;
namespace scene = kemu::testing::scene;

// WeChat with its main window, Finder, and Notification Center where a banner comes every two
// seconds of simulated time and goes one second later.
Json loadScene(int banners) {
  Json s = scene::desktop(
      {scene::wechat(scene::kWeChatPid, {scene::mainWindow(101)}), scene::finder(),
       scene::notificationCenter()},
      {scene::window(101, scene::kWeChatPid, {100, 60, 900, 700}, "WeChat", "WeChat")});
  s["focus"] = scene::kWeChatPid;
  Json timeline = Json::array();
  for (int k = 0; k < banners; ++k) {
    const std::string id = "b" + std::to_string(k);
    timeline.push_back(scene::at(
        2.0 * k, {scene::addOp("nc_win", scene::banner(id, "Friend " + std::to_string(k % 7),
                                                       "message " + std::to_string(k)))}));
    timeline.push_back(scene::at(2.0 * k + 1.0, {scene::removeOp(id)}));
  }
  s["timeline"] = std::move(timeline);
  return s;
}

// The mix: cheap reads, pasteboard writes, posted input (whose pauses move simulated time on),
// tree and element reads, unknown and unreadable lines.
std::string requestLine(int i) {
  const std::string id = std::to_string(i);
  switch (i % 16) {
    case 0:
      return R"({"cmd":"mouse","id":)" + id + "}";
    case 1:
      return R"({"cmd":"window","id":)" + id + "}";
    case 2:
      return R"({"cmd":"stack","x":300,"y":300,"id":)" + id + "}";
    case 3:
      return R"({"cmd":"clip_text","text":"line )" + id + R"(","id":)" + id + "}";
    case 4:
      return R"({"cmd":"clip_get","id":)" + id + "}";
    case 5:
      return R"({"cmd":"notifs","id":)" + id + "}";
    case 6:
      return R"({"cmd":"key","name":"a","id":)" + id + "}";
    case 7:
      return R"({"cmd":"scroll","x":300,"y":300,"dy":-1,"id":)" + id + "}";
    case 8:
      return R"({"cmd":"click","x":300,"y":300,"id":)" + id + "}";
    case 9:
      return R"({"cmd":"apps","id":)" + id + "}";
    case 10:
      return R"({"cmd":"front","id":)" + id + "}";
    case 11:
      return R"({"cmd":"tree","depth":3,"id":)" + id + "}";
    case 12:
      return R"({"cmd":"at","x":300,"y":300,"id":)" + id + "}";
    case 13:
      return R"({"cmd":"clip_types","id":)" + id + "}";
    case 14:
      return R"({"cmd":"nope","id":)" + id + "}";
    default:
      return R"({"cmd":"screen_ok","id":)" + id + "}";
  }
}

void BM_MixedRequestsWithTheWatchOn(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int perTick = static_cast<int>(state.range(1));
  std::string batch;
  for (int i = 0; i < count; ++i) batch += requestLine(i) + "\n";
  long events = 0, refused = 0, misordered = 0, unreadable = 0, rssWarm = 0, rssEnd = 0,
       rssPeakSeen = 0;
  for (auto _ : state) {
    Agent agent({.scene = loadScene(20000), .effectLog = false});
    Json on = agent.request({{"cmd", "watch"}, {"on", true}});
    if (on["ok"] != true) state.SkipWithError("watch did not start");
    // Paced, the stream spans many ticks of the watch, so its events fall among the replies.
    std::thread writer([&] {
      if (perTick <= 0) return agent.sendRaw(batch);
      size_t from = 0;
      while (from < batch.size()) {
        size_t to = from;
        for (int i = 0; i < perTick && to != std::string::npos; ++i) to = batch.find('\n', to + 1);
        to = to == std::string::npos ? batch.size() : to + 1;
        agent.sendRaw(batch.substr(from, to - from));
        from = to;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    int next = 0;
    while (next < count) {
      auto line = agent.readRawLine(60);
      if (!line) {
        state.SkipWithError("a reply is missing");
        break;
      }
      Json value = Json::parse(*line, nullptr, false);
      if (!value.is_object()) {
        ++unreadable;
        continue;
      }
      if (value.contains("ev")) {
        ++events;
        if (value.contains("ok") || value.contains("re")) ++unreadable;
        continue;
      }
      if (value["re"] != next) ++misordered;
      if (value["ok"] != true) ++refused;
      ++next;
      if (next == count / 10) rssWarm = residentKb(agent.pid());
      if (next % 1000 == 0) rssPeakSeen = std::max(rssPeakSeen, residentKb(agent.pid()));
    }
    rssEnd = residentKb(agent.pid());
    writer.join();
    agent.closeInput();
    agent.wait();
  }
  if (misordered != 0 || unreadable != 0)
    state.SkipWithError("replies out of order or broken lines");
  state.counters["requests"] = count;
  state.counters["events"] = static_cast<double>(events);
  state.counters["not_ok"] = static_cast<double>(refused);
  state.counters["misordered"] = static_cast<double>(misordered);
  state.counters["broken_lines"] = static_cast<double>(unreadable);
  state.counters["rss_warm_kb"] = static_cast<double>(rssWarm);
  state.counters["rss_peak_kb"] = static_cast<double>(rssPeakSeen);
  state.counters["rss_end_kb"] = static_cast<double>(rssEnd);
  state.counters["requests/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixedRequestsWithTheWatchOn)
    ->Args({100000, 0})
    ->Args({100000, 500})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
