// The simulated desktop: every platform service, modelled in-process from a scene file.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace kemu::platform::sim {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Loads the scene named by KEMU_SCENE (the bundled demo when unset), with the effect log of
  // KEMU_SIM_LOG and the clock of KEMU_SIM_CLOCK. On a set-up error returns nothing and sets
  // `error` to one line naming the file, the key path and the problem.
  static std::unique_ptr<Desktop> fromEnvironment(std::string& error);

  virtual Platform& platform() = 0;
};

}  // namespace kemu::platform::sim
