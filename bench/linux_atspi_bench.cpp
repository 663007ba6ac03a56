// "tree" and "at" of gtk3-widget-factory on a real X desktop through the running agent, beside
// the same reads done directly with libatspi. Skipped where no display is set.
#include <atspi/atspi.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/harness.h"

namespace {

using kemu::testing::Agent;
using kemu::testing::Json;
using namespace std::chrono_literals;

std::optional<std::string> display() {
  const char* d = std::getenv("DISPLAY");
  if (d == nullptr || *d == '\0') return std::nullopt;
  return std::string(d);
}

// One widget factory for the whole run, ended by pid when the run ends.
class Factory {
 public:
  static Factory* get() {
    static std::unique_ptr<Factory> shared = display() ? std::make_unique<Factory>() : nullptr;
    return shared.get();
  }
  Factory() {
    pid_ = fork();
    if (pid_ == 0) {
      setenv("NO_AT_BRIDGE", "0", 1);
      setenv("GTK_A11Y", "atspi", 1);
      execlp("gtk3-widget-factory", "gtk3-widget-factory", static_cast<char*>(nullptr));
      _exit(127);
    }
    kemu::testing::Options options;
    options.platformName = "linux";
    options.virtualClock = false;
    options.effectLog = false;
    options.environment = {"DISPLAY=" + *display()};
    agent_ = std::make_unique<Agent>(options);
    for (int i = 0; i < 200; ++i) {
      tree_ = agent_->request({{"cmd", "tree"}, {"bundle", "gtk3-widget-factory"}}, 30);
      if (tree_.value("nodes", 0) > 100) break;
      std::this_thread::sleep_for(100ms);
    }
  }
  ~Factory() {
    agent_.reset();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  Agent& agent() { return *agent_; }
  const Json& tree() const { return tree_; }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<Agent> agent_;
  Json tree_;
};

// The centre of the factory's "Minimize" button, from the agent's dump.
std::optional<std::pair<double, double>> minimizeCentre(const Json& node) {
  if (node.value("r", "") == "AXButton" && node.value("t", "") == "Minimize" &&
      node.contains("f")) {
    const Json& f = node["f"];
    return std::make_pair(f[0].get<double>() + f[2].get<double>() / 2,
                          f[1].get<double>() + f[3].get<double>() / 2);
  }
  if (auto c = node.find("c"); c != node.end()) {
    for (const Json& child : *c) {
      if (auto found = minimizeCentre(child)) return found;
    }
  }
  return std::nullopt;
}

AtspiAccessible* libatspiApplication(pid_t pid) {
  static bool started = atspi_init() >= 0;
  if (!started) return nullptr;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  int count = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < count && found == nullptr; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (app == nullptr) continue;
    if (static_cast<pid_t>(atspi_accessible_get_process_id(app, nullptr)) == pid) {
      found = app;
    } else {
      g_object_unref(app);
    }
  }
  g_object_unref(desktop);
  return found;
}

// What the agent reads of a node, the way a libatspi client reads it.
int libatspiWalk(AtspiAccessible* node) {
  int nodes = 1;
  g_free(atspi_accessible_get_name(node, nullptr));
  g_free(atspi_accessible_get_description(node, nullptr));
  AtspiRole role = atspi_accessible_get_role(node, nullptr);
  if (AtspiStateSet* states = atspi_accessible_get_state_set(node)) g_object_unref(states);
  if (AtspiComponent* component = atspi_accessible_get_component_iface(node)) {
    g_free(atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr));
    g_object_unref(component);
  }
  if (role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) {
    if (AtspiText* text = atspi_accessible_get_text_iface(node)) {
      g_free(atspi_text_get_text(text, 0, -1, nullptr));
      g_object_unref(text);
    }
  }
  if (AtspiAction* action = atspi_accessible_get_action_iface(node)) {
    int n = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < n; ++i) g_free(atspi_action_get_action_name(action, i, nullptr));
    g_object_unref(action);
  }
  int count = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
    if (child == nullptr) continue;
    nodes += libatspiWalk(child);
    g_object_unref(child);
  }
  return nodes;
}

void BM_LinuxTree(benchmark::State& state) {
  Factory* factory = Factory::get();
  if (factory == nullptr) return state.SkipWithError("no display");
  int64_t nodes = 0;
  for (auto _ : state) {
    Json reply = factory->agent().request({{"cmd", "tree"}, {"bundle", "gtk3-widget-factory"}}, 30);
    nodes = reply.value("nodes", 0);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_LinuxTree)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_LinuxTreeLibatspi(benchmark::State& state) {
  Factory* factory = Factory::get();
  if (factory == nullptr) return state.SkipWithError("no display");
  AtspiAccessible* app = libatspiApplication(factory->pid());
  if (app == nullptr) return state.SkipWithError("the factory is not on the accessibility bus");
  int nodes = 0;
  for (auto _ : state) nodes = libatspiWalk(app);
  g_object_unref(app);
  state.counters["nodes"] = nodes;
}
BENCHMARK(BM_LinuxTreeLibatspi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_LinuxAt(benchmark::State& state) {
  Factory* factory = Factory::get();
  if (factory == nullptr) return state.SkipWithError("no display");
  auto point = minimizeCentre(factory->tree()["tree"]);
  if (!point) return state.SkipWithError("no Minimize button in the dump");
  size_t chain = 0;
  for (auto _ : state) {
    Json reply = factory->agent().request({{"cmd", "at"},
                                           {"bundle", "gtk3-widget-factory"},
                                           {"x", point->first},
                                           {"y", point->second}});
    chain = reply["chain"].size();
  }
  state.counters["chain"] = static_cast<double>(chain);
}
BENCHMARK(BM_LinuxAt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The hit test to the leaf and the chain of role, name and extents up to the application.
void BM_LinuxAtLibatspi(benchmark::State& state) {
  Factory* factory = Factory::get();
  if (factory == nullptr) return state.SkipWithError("no display");
  auto point = minimizeCentre(factory->tree()["tree"]);
  AtspiAccessible* app = libatspiApplication(factory->pid());
  if (!point || app == nullptr) return state.SkipWithError("no application or point");
  const int x = static_cast<int>(point->first), y = static_cast<int>(point->second);
  int chain = 0;
  for (auto _ : state) {
    AtspiAccessible* window = atspi_accessible_get_child_at_index(app, 0, nullptr);
    AtspiAccessible* current = window;
    for (int step = 0; step < 64 && current != nullptr; ++step) {
      AtspiComponent* component = atspi_accessible_get_component_iface(current);
      if (component == nullptr) break;
      AtspiAccessible* below = atspi_component_get_accessible_at_point(
          component, x, y, ATSPI_COORD_TYPE_SCREEN, nullptr);
      g_object_unref(component);
      if (below == nullptr || below == current) {
        if (below != nullptr) g_object_unref(below);
        break;
      }
      g_object_unref(current);
      current = below;
    }
    chain = 0;
    while (current != nullptr && chain < 30) {
      ++chain;
      g_free(atspi_accessible_get_name(current, nullptr));
      atspi_accessible_get_role(current, nullptr);
      if (AtspiComponent* component = atspi_accessible_get_component_iface(current)) {
        g_free(atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr));
        g_object_unref(component);
      }
      AtspiAccessible* parent = atspi_accessible_get_parent(current, nullptr);
      g_object_unref(current);
      current = parent;
      if (current != nullptr &&
          atspi_accessible_get_role(current, nullptr) == ATSPI_ROLE_DESKTOP_FRAME) {
        g_object_unref(current);
        current = nullptr;
      }
    }
    if (current != nullptr) g_object_unref(current);
  }
  g_object_unref(app);
  state.counters["chain"] = chain;
}
BENCHMARK(BM_LinuxAtLibatspi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace
