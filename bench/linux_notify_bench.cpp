// The notification monitor on the real daemon: how soon a posted notification is recorded after
// its Notify call, for banners posted at random moments, and how soon a CloseNotification is
// seen through. Skipped without a test desktop (DISPLAY unset).
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "linux/support/desktop.h"
#include "platform/linux/notifications.h"

namespace {

namespace desk = kemu::testing::linux_desktop;
using namespace kemu::platform::linuxdesk;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Heard {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, Clock::time_point> posted;  // by summary
  std::map<uint32_t, Clock::time_point> closed;
};

uint32_t notify(GDBusConnection* bus, const std::string& summary) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "WeChat", 0u, "", summary.c_str(), "bench", nullptr, nullptr,
                    -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return 0;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  return id;
}

// 50 banners, each posted after a random pause of up to 200 ms and closed once recorded.
void BM_MonitorLatency(benchmark::State& state) {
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
  Heard heard;
  monitor->setListener([&heard](const NotificationEvent& event) {
    std::lock_guard guard(heard.lock);
    if (event.kind == NotificationEvent::Kind::kPosted) {
      heard.posted[event.notification.summary] = Clock::now();
    } else if (event.kind == NotificationEvent::Kind::kClosed) {
      heard.closed[event.notification.id] = Clock::now();
    }
    heard.changed.notify_all();
  });
  std::mt19937 random(18);
  std::uniform_int_distribution<int> pause(0, 200);
  std::vector<double> postLatency, closeLatency;
  int serial = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    std::string summary = "bench " + std::to_string(++serial);
    auto called = Clock::now();
    uint32_t id = notify(bus, summary);
    std::unique_lock guard(heard.lock);
    heard.changed.wait_for(guard, std::chrono::seconds(2),
                           [&] { return heard.posted.count(summary) > 0; });
    double latency = heard.posted.count(summary) ? seconds(heard.posted[summary] - called) : 2.0;
    state.SetIterationTime(latency);
    postLatency.push_back(latency);
    guard.unlock();

    auto closing = Clock::now();
    closeNotification(id);
    guard.lock();
    heard.changed.wait_for(guard, std::chrono::seconds(2),
                           [&] { return heard.closed.count(id) > 0; });
    closeLatency.push_back(heard.closed.count(id) ? seconds(heard.closed[id] - closing) : 2.0);
  }
  auto report = [&state](std::vector<double> values, const std::string& name) {
    if (values.empty()) return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_p50_ms"] = values[values.size() / 2] * 1000;
    state.counters[name + "_max_ms"] = values.back() * 1000;
  };
  report(postLatency, "notify");
  report(closeLatency, "close");
  monitor.reset();
  g_object_unref(bus);
}
BENCHMARK(BM_MonitorLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
