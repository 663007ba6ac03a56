// Element paths: the request's "path" and the element it names below the target application.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/context.h"

namespace kemu::ax {

using platform::Element;

// The element at `path` (child indexes) below the application element of the request's target
// (its "bundle", else WeChat); nothing for a missing target or an index out of range.
std::optional<Element> element(Context& ctx, const std::vector<int64_t>& path,
                               const Json& request = Json::object());

// The request's "path": [] when absent or not a list of whole numbers. Nothing when it is a list
// of whole numbers of which one lies beyond the 64-bit range: such an index can name no child,
// and must not fall back to the application element.
std::optional<std::vector<int64_t>> requestPath(const Json& request);

}  // namespace kemu::ax
