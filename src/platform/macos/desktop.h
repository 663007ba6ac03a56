// The macOS desktop: every platform service through the system's own frameworks.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"

namespace kemu::platform::macos {

// The services of the running Mac; `error` is set when they cannot be started.
std::unique_ptr<Backend> startDesktop(std::string& error);

}  // namespace kemu::platform::macos
