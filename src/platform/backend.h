// A started desktop backend: the platform services it provides, alive as long as it is.
#pragma once

#include "platform/platform.h"

namespace kemu::platform {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& platform() = 0;
};

}  // namespace kemu::platform
