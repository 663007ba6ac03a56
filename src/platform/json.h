// The dynamic value type shared by the protocol and the platform's raw dictionaries.
#pragma once

#include <nlohmann/json.hpp>

namespace kemu {
using Json = nlohmann::json;
}  // namespace kemu
