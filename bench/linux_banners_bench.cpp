// Notification banners through the running agent on the real daemon: how soon the watcher's
// "notif" event follows the Notify call, for banners posted at random moments against the
// watcher's 0.4-second tick, and how long "open" and "close" take, both to their reply and to the
// daemon's signal that the poster hears. Skipped without a test desktop (DISPLAY unset).
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "linux/support/desktop.h"
#include "platform/linux/notifications.h"
#include "support/harness.h"

namespace {

namespace desk = kemu::testing::linux_desktop;
using kemu::testing::Agent;
using kemu::testing::Json;
using namespace kemu::platform::linuxdesk;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A notification as the chat application posts it, with a default action; its id, 0 on failure.
uint32_t notify(GDBusConnection* bus, const std::string& summary) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const char* item : {"default", "Open", "reply", "Reply"}) {
    g_variant_builder_add(&actions, "s", item);
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "WeChat", 0u, "", summary.c_str(), "bench", &actions,
                    nullptr, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return 0;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

std::unique_ptr<Agent> startAgent() {
  kemu::testing::Options options;
  options.platformName = "linux";
  options.virtualClock = false;
  options.effectLog = false;
  options.environment = {"DISPLAY=" + *desk::display()};
  auto agent = std::make_unique<Agent>(options);
  agent->request({{"cmd", "watch"}});
  return agent;
}

// The next event `accept` takes, with when it was read; nothing after the timeout.
std::optional<std::pair<Json, Clock::time_point>> nextEvent(
    Agent& agent, const std::function<bool(const Json&)>& accept, double timeout) {
  auto end = Clock::now() +
             std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  while (Clock::now() < end) {
    auto line = agent.readLine(std::max(seconds(end - Clock::now()), 0.01));
    if (!line) break;
    if (accept(*line)) return std::make_pair(*line, Clock::now());
  }
  return std::nullopt;
}

void report(benchmark::State& state, std::vector<double> values, const std::string& name) {
  if (values.empty()) return;
  std::sort(values.begin(), values.end());
  state.counters[name + "_p50_ms"] = values[values.size() / 2] * 1000;
  state.counters[name + "_max_ms"] = values.back() * 1000;
}

// 50 banners, each posted after a random pause of up to 1 s (so that the posts fall on every
// phase of the watcher's tick) and closed through the daemon once reported.
void BM_NotifEventLatency(benchmark::State& state) {
  if (!desk::display()) {
    state.SkipWithError("no test desktop (DISPLAY unset)");
    return;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    state.SkipWithError("no session bus");
    return;
  }
  auto agent = startAgent();
  std::mt19937 random(18);
  std::uniform_int_distribution<int> pause(0, 1000);
  std::vector<double> latencies;
  int serial = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    std::string summary = "bench notif " + std::to_string(++serial);
    auto called = Clock::now();
    uint32_t id = notify(bus, summary);
    std::string key = std::to_string(id);
    auto seen = nextEvent(
        *agent,
        [&](const Json& e) { return e.value("ev", "") == "notif" && e.value("key", "") == key; },
        3);
    double latency = seen ? seconds(seen->second - called) : 3.0;
    state.SetIterationTime(latency);
    latencies.push_back(latency);
    closeNotification(id);
  }
  report(state, latencies, "notif");
  agent.reset();
  g_object_unref(bus);
}
BENCHMARK(BM_NotifEventLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// "open" and "close" on reported banners, alternately: the time to the reply, and to the daemon's
// ActionInvoked("default") or NotificationClosed that the poster hears.
void BM_OpenAndClose(benchmark::State& state) {
  if (!desk::display()) {
    state.SkipWithError("no test desktop (DISPLAY unset)");
    return;
  }
  std::string error;
  auto monitor = NotificationMonitor::start(error);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!monitor || !bus) {
    state.SkipWithError(("no session bus: " + error).c_str());
    return;
  }
  std::mutex lock;
  std::condition_variable changed;
  std::map<uint32_t, Clock::time_point> signalled;
  monitor->setListener([&](const NotificationEvent& event) {
    bool wanted =
        event.kind == NotificationEvent::Kind::kClosed ||
        (event.kind == NotificationEvent::Kind::kActionInvoked && event.action == "default");
    if (!wanted) return;
    std::lock_guard guard(lock);
    signalled.emplace(event.notification.id, Clock::now());
    changed.notify_all();
  });
  auto agent = startAgent();
  std::vector<double> replies[2], signals[2];
  int serial = 0;
  for (auto _ : state) {
    bool open = serial % 2 == 0;
    std::string summary = "bench act " + std::to_string(++serial);
    uint32_t id = notify(bus, summary);
    std::string key = std::to_string(id);
    bool reported = nextEvent(
                        *agent,
                        [&](const Json& e) {
                          return e.value("ev", "") == "notif" && e.value("key", "") == key;
                        },
                        3)
                        .has_value();
    auto asked = Clock::now();
    Json reply = agent->request({{"cmd", open ? "open" : "close"}, {"key", key}});
    auto answered = Clock::now();
    std::unique_lock guard(lock);
    changed.wait_for(guard, std::chrono::seconds(2), [&] { return signalled.count(id) > 0; });
    double toSignal = signalled.count(id) ? seconds(signalled[id] - asked) : 2.0;
    guard.unlock();
    if (!reported || !reply.value("ok", false)) {
      state.SkipWithError(("no banner to act on: " + reply.dump()).c_str());
      break;
    }
    state.SetIterationTime(seconds(answered - asked));
    replies[open ? 0 : 1].push_back(seconds(answered - asked));
    signals[open ? 0 : 1].push_back(toSignal);
    // An opened banner the daemon keeps would pile up.
    closeNotification(id);
  }
  report(state, replies[0], "open_reply");
  report(state, signals[0], "open_signal");
  report(state, replies[1], "close_reply");
  report(state, signals[1], "close_signal");
  agent.reset();
  monitor.reset();
  g_object_unref(bus);
}
BENCHMARK(BM_OpenAndClose)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
