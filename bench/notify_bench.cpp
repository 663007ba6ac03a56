// The notification watch: one scan of a busy Notification Center in-process on the simulated
// desktop, and the delay from a banner's appearance to its "notif" line with the real clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "notify/watcher.h"
#include "support/harness.h"
#include "support/in_process.h"
#include "support/scene.h"

namespace {

namespace scene = kemu::testing::scene;
using kemu::Json;

// A banner as Notification Center lays it out: a group with its texts and a close button.
Json banner(int i, bool wechat) {
  std::string id = "b" + std::to_string(i);
  std::string from = (wechat ? "WeChat, " : "Mail, ") + std::string("Sender ") + std::to_string(i);
  Json b = scene::withId(
      scene::element("AXGroup", {{"AXSubrole", "AXNotificationCenterBanner"},
                                 {"AXDescription", from + ", message " + std::to_string(i)},
                                 {"actions", {"AXPress", "Name:Close\nTarget:0x0"}}}),
      id);
  return scene::withChildren(
      scene::withFrame(std::move(b), {1090, 40.0 + 80 * (i % 10), 340, 72}),
      {scene::staticText("Sender " + std::to_string(i)), scene::staticText("5m ago"),
       scene::staticText("message " + std::to_string(i)), scene::button("Close")});
}

// Notification Center's tree as it nests: window, scroll area, list, then the banners.
Json notificationCenterWith(std::vector<Json> banners) {
  Json list =
      scene::withChildren(scene::withId(scene::element("AXGroup"), "nc_list"), std::move(banners));
  Json scroll = scene::withChildren(scene::element("AXScrollArea"), {list});
  return scene::notificationCenter({scroll});
}

void BM_ScanSixtyBanners(benchmark::State& state) {
  std::vector<Json> banners;
  for (int i = 0; i < 60; ++i) banners.push_back(banner(i, i % 5 == 0));
  Json s = scene::desktop({scene::finder(), scene::wechat(), notificationCenterWith(banners)});
  kemu::testing::InProcess desk(s);
  kemu::Context& ctx = desk.ctx();
  kemu::State& tables = desk.state();
  tables.firstScan = false;
  kemu::notify::scanNotifs(ctx);
  if (tables.notifSeen.size() != 12) state.SkipWithError("expected 12 WeChat notifications");
  for (auto _ : state) {
    kemu::notify::scanNotifs(ctx);
    benchmark::DoNotOptimize(tables.notifEls.size());
  }
  state.counters["notifs"] = static_cast<double>(tables.notifSeen.size());
}
BENCHMARK(BM_ScanSixtyBanners)->Unit(benchmark::kMicrosecond);

// 100 WeChat banners appear at random moments (after the timer's first tick) and go 3 s later;
// the delay to each "notif" line is measured from the scene's clock, which starts at load, a
// little after the process was spawned, so the figures are upper bounds.
void BM_WatchLatencyRealClock(benchmark::State& state) {
  constexpr int kBanners = 100;
  std::mt19937 random(20240501);
  std::uniform_real_distribution<double> gap(0.0, 0.5);
  std::vector<double> appear;
  double t = 1.5;
  for (int i = 0; i < kBanners; ++i) appear.push_back(t += gap(random));
  std::vector<Json> timeline;
  for (int i = 0; i < kBanners; ++i) {
    Json b = banner(i, true);
    b["AXIdentifier"] = "k" + std::to_string(i);
    timeline.push_back(scene::at(appear[i], {scene::addOp("nc_list", b)}));
    timeline.push_back(scene::at(appear[i] + 3.0, {scene::removeOp("b" + std::to_string(i))}));
  }
  Json s = scene::desktop({scene::finder(), scene::wechat(), notificationCenterWith({})});
  s["timeline"] = timeline;

  std::vector<double> delays;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point spawned = Clock::now();
    kemu::testing::Agent agent({.scene = s, .virtualClock = false, .effectLog = false});
    agent.request({{"cmd", "watch"}});
    std::map<std::string, double> arrived;
    while (arrived.size() < kBanners) {
      auto line = agent.readLine(appear.back() + 5);
      if (!line) break;
      double now = std::chrono::duration<double>(Clock::now() - spawned).count();
      if (line->value("ev", "") == "notif") arrived[line->at("key")] = now;
    }
    if (arrived.size() < kBanners) {
      state.SkipWithError("missing notif events");
      return;
    }
    for (int i = 0; i < kBanners; ++i)
      delays.push_back(arrived["k" + std::to_string(i)] - appear[i]);
  }
  std::sort(delays.begin(), delays.end());
  auto pct = [&](double p) { return delays[static_cast<size_t>(p * (delays.size() - 1))]; };
  double sum = 0;
  for (double d : delays) sum += d;
  state.counters["min_s"] = delays.front();
  state.counters["p50_s"] = pct(0.5);
  state.counters["p90_s"] = pct(0.9);
  state.counters["p99_s"] = pct(0.99);
  state.counters["max_s"] = delays.back();
  state.counters["mean_s"] = sum / static_cast<double>(delays.size());
  state.counters["over_0.45s"] = static_cast<double>(
      std::count_if(delays.begin(), delays.end(), [](double d) { return d > 0.45; }));
}
BENCHMARK(BM_WatchLatencyRealClock)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
