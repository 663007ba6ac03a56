// A simulated desktop built in-process from a scene, with its effect log kept in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/desktop.h"
#include "support/scene.h"

namespace kemu::platform::sim::testing {

using Json = nlohmann::json;
namespace scene = kemu::testing::scene;

class Sim {
 public:
  explicit Sim(const Json& sceneJson, bool virtualClock = true,
               const std::string& folder = "/tmp") {
    Desktop::Options options;
    options.virtualClock = virtualClock;
    options.onEffect = [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      rows_.push_back(Json::parse(line));
    };
    std::string error;
    desktop_ = Desktop::fromScene(sceneJson, folder, options, error);
    if (!desktop_) throw std::runtime_error(error);
  }

  Platform& os() { return desktop_->platform(); }
  Accessibility& ax() { return os().ax; }

  std::vector<Json> effects(const std::string& kind = "") {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& row : rows_) {
      if (kind.empty() || row["fx"] == kind) out.push_back(row);
    }
    return out;
  }

  // The element with this path of child indexes below the application of `pid`.
  Element at(Pid pid, std::vector<size_t> path) {
    Element e = ax().application(pid);
    for (size_t i : path) {
      auto children = ax().copyAttribute(e, "AXChildren");
      if (!children.ok() || !children.value) return {};
      const auto* items = children.value->as<AxArray>();
      if (items == nullptr || i >= items->size()) return {};
      e = *(*items)[i].as<Element>();
    }
    return e;
  }

  std::string str(const Element& e, const char* name) {
    auto r = ax().copyAttribute(e, name);
    if (!r.ok() || !r.value || r.value->as<std::string>() == nullptr) return "";
    return *r.value->as<std::string>();
  }

 private:
  std::mutex mutex_;
  std::vector<Json> rows_;
  std::unique_ptr<Desktop> desktop_;
};

// Whatever fails to load: the one error line.
inline std::string loadError(const Json& sceneJson, const std::string& folder = "/tmp") {
  std::string error;
  auto desktop = Desktop::fromScene(sceneJson, folder, {}, error);
  return desktop ? "" : error;
}

}  // namespace kemu::platform::sim::testing
