// The window commands: WeChat's window list, the windows under a point, closing a secondary
// WeChat window and keeping the main one clear of the screen's right-hand strip.
#pragma once

#include "core/context.h"

namespace kemu::apps {

Json cmdWindow(Context& ctx, const Json& request);
Json cmdStack(Context& ctx, const Json& request);
Json cmdCloseWindow(Context& ctx, const Json& request);
Json cmdPlace(Context& ctx, const Json& request);

}  // namespace kemu::apps
