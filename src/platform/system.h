// Facts about the operating system.
#pragma once

#include <string>

namespace kemu::platform {

class System {
 public:
  virtual ~System() = default;
  // The version as "major.minor[.patch]", e.g. "14.4".
  virtual std::string version() = 0;
};

}  // namespace kemu::platform
