// The logic run directly on a simulated desktop built from a scene, for functions that no
// command exposes on their own.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "platform/sim/desktop.h"

namespace kemu::testing {

class InProcess {
 public:
  explicit InProcess(const Json& scene) {
    std::string path = "/tmp/kemu_inprocess_" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << scene.dump();
    ::setenv("KEMU_SCENE", path.c_str(), 1);
    ::setenv("KEMU_SIM_CLOCK", "virtual", 1);
    ::unsetenv("KEMU_SIM_LOG");
    std::string error;
    desktop_ = platform::sim::Desktop::fromEnvironment(error);
    std::remove(path.c_str());
    ::unsetenv("KEMU_SCENE");
    if (!desktop_) throw std::runtime_error(error);
    ctx_ = std::make_unique<Context>(
        Context{desktop_->platform(), state_, [this](const Json& e) { events_.push_back(e); }});
  }

  Context& ctx() { return *ctx_; }
  State& state() { return state_; }
  std::vector<Json>& events() { return events_; }

 private:
  std::unique_ptr<platform::sim::Desktop> desktop_;
  State state_;
  std::vector<Json> events_;
  std::unique_ptr<Context> ctx_;
};

}  // namespace kemu::testing
