// Reading request members by type. A member that is absent or of another JSON type yields
// nothing, and the caller takes its default: no command reports a mistyped argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace kemu::request {

std::optional<std::string> string(const Json& request, std::string_view key);
// Any JSON number.
std::optional<double> number(const Json& request, std::string_view key);
// A JSON number with an integral value that fits a signed 64-bit integer (2 and 2.0, not 2.5).
std::optional<int64_t> integer(const Json& request, std::string_view key);
// A JSON number with an integral value of any size, clamped to [lo, hi] (lo ≤ hi): for the
// members whose command promises to clamp a whole number rather than ignore it. A value that is
// not whole, or not finite, yields nothing, as for `integer`.
std::optional<int64_t> clampedInteger(const Json& request, std::string_view key, int64_t lo,
                                      int64_t hi);
std::optional<bool> boolean(const Json& request, std::string_view key);
// Lists: one element of the wrong kind rejects the whole list.
std::optional<std::vector<int64_t>> integers(const Json& request, std::string_view key);
std::optional<std::vector<double>> numbers(const Json& request, std::string_view key);
std::optional<std::vector<std::string>> strings(const Json& request, std::string_view key);

// A JSON object member, whose own members are read with the same readers.
std::optional<Json> object(const Json& request, std::string_view key);

// Whether the request has the member at all, whatever its type.
bool has(const Json& request, std::string_view key);

}  // namespace kemu::request
