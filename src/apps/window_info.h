// Typed reads of the window server's raw window dictionaries. A key that is missing or of
// another type reads as nothing; callers decide what that means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/windows.h"

namespace kemu::apps {

using platform::WindowInfo;

// A key holding a JSON integer.
std::optional<int64_t> integerKey(const WindowInfo& window, std::string_view key);
// A key holding any number.
std::optional<double> numberKey(const WindowInfo& window, std::string_view key);
std::optional<std::string> stringKey(const WindowInfo& window, std::string_view key);
// "kCGWindowOwnerPID" when it is an integer in the 32-bit range.
std::optional<platform::Pid> ownerPid(const WindowInfo& window);
// "kCGWindowNumber" when it is an integer in the unsigned 32-bit range.
std::optional<uint32_t> windowNumber(const WindowInfo& window);
// "kCGWindowBounds" when it is a dictionary; a missing or non-numeric "X", "Y", "Width" or
// "Height" reads as 0.
std::optional<platform::Rect> bounds(const WindowInfo& window);
// Whether the bounds dictionary holds both "Width" and "Height" as numbers.
bool hasFullSize(const WindowInfo& window);

}  // namespace kemu::apps
