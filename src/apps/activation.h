// Bringing an application to the front, and sending WeChat out of the way again.
#pragma once

#include "core/context.h"

namespace kemu::apps {

Json cmdActivate(Context& ctx, const Json& request);
Json cmdHide(Context& ctx, const Json& request);
Json cmdBack(Context& ctx, const Json& request);

}  // namespace kemu::apps
