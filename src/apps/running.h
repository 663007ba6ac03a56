// "apps" and "front": the running applications and which one the user is really working in.
#pragma once

#include "core/context.h"

namespace kemu::apps {

// Every running application that has a bundle identifier, in the platform's order.
Json cmdApps(Context& ctx, const Json& request);
// The front application, the focus owner's bundle, and whether WeChat is in front and active.
Json cmdFront(Context& ctx, const Json& request);

}  // namespace kemu::apps
