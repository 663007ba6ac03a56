// "trusted": whether this process holds the Accessibility permission.
#pragma once

#include "core/context.h"

namespace kemu::ax {

// With "prompt" true the platform may also ask the user to grant the permission.
Json cmdTrusted(Context& ctx, const Json& request);

}  // namespace kemu::ax
