// The input commands: guarded clicks, key presses, scrolling and the pointer's state.
#pragma once

#include "core/context.h"

namespace kemu::input {

Json cmdClick(Context& ctx, const Json& request);
Json cmdDclick(Context& ctx, const Json& request);
Json cmdRclick(Context& ctx, const Json& request);
Json cmdKey(Context& ctx, const Json& request);
Json cmdScroll(Context& ctx, const Json& request);
Json cmdMouse(Context& ctx, const Json& request);

}  // namespace kemu::input
