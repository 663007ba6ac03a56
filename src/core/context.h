// What every command handler is given: the platform, the process-wide tables and the way out
// for events.
#pragma once

#include <functional>

#include "core/state.h"
#include "platform/json.h"
#include "platform/platform.h"

namespace kemu {

struct Context {
  platform::Platform& os;
  State& state;
  // Writes one event line; callable from the work queue while a command runs.
  std::function<void(const Json&)> emit;
};

// A command: a request object in, a reply object out. Never throws.
using Handler = Json (*)(Context& ctx, const Json& request);

}  // namespace kemu
