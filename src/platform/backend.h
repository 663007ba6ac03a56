// A started desktop backend: the platform services it provides, alive as long as it is.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace kemu::platform {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& platform() = 0;
  // Runs the agent and returns its exit status. A system whose main thread must turn its own
  // loop while the agent works runs the agent on another thread.
  virtual int runMain(const std::function<int()>& agent) { return agent(); }
};

}  // namespace kemu::platform
