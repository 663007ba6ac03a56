// Clicks and key presses as a person makes them, with the pauses between the steps that the
// receiving application expects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/events.h"

namespace kemu::input {

// The modifiers for names such as "cmd" and "shift"; unknown names are ignored.
platform::Modifiers flags(const std::vector<std::string>& names);
// A left click (count 2: a double click) at a point, posted to the hardware event stream.
void click(Context& ctx, double x, double y, int64_t count);
void rclick(Context& ctx, double x, double y);
// Key down and up; to the hardware event stream, or to one process when `pid` is given.
void keyPress(Context& ctx, platform::Key key, platform::Modifiers held = {},
              std::optional<platform::Pid> pid = std::nullopt);

}  // namespace kemu::input
