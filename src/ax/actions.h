// "set", "press" and "focus": one accessibility operation on the element a path names, without
// moving the pointer; each answers with the platform's error code.
#pragma once

#include "core/context.h"

namespace kemu::ax {

// Writes "text" (default "") as the element's "AXValue".
Json cmdSet(Context& ctx, const Json& request);
// Performs "action" when it is a string, else "AXPress".
Json cmdPress(Context& ctx, const Json& request);
// Gives the element the keyboard focus.
Json cmdFocus(Context& ctx, const Json& request);

}  // namespace kemu::ax
