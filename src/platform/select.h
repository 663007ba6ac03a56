// The one place that knows every desktop backend: KEMU_PLATFORM names the one to start.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace kemu::platform {

struct Selection {
  std::string name;
  std::unique_ptr<Backend> backend;
};

// The backend that KEMU_PLATFORM names, started; when it is unset, the first backend of the
// table that claims the environment (the Mac's own desktop on a Mac; elsewhere a real desktop
// where its display is set, else "sim"). On a set-up error (an
// unknown name, or one the backend reports) returns nothing and sets `error` to one line.
std::optional<Selection> selectBackend(std::string& error);
// The same for a name given directly.
std::optional<Selection> selectBackend(std::string_view name, std::string& error);
// Every name KEMU_PLATFORM accepts, in table order.
std::vector<std::string> backendNames();
// The name KEMU_PLATFORM picks, checked but not started; nothing (and `error`) for an unknown one.
std::optional<std::string> selectedBackendName(std::string& error);
// The accepted names for people to read, the default marked: "sim (the default)".
std::string backendChoices();

}  // namespace kemu::platform
