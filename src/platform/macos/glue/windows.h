// The window server's dictionaries read as typed window records, and AppKit's bottom-left
// screen space turned into the interface's top-left one.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

#include <vector>

#include "platform/windows.h"

namespace kemu::platform::macos {

// One window dictionary; a value that is missing, of another type or out of range gives nothing.
WindowInfo windowInfo(CFTypeRef dictionary);
// The whole list, in its own order; anything that is not an array gives no window.
std::vector<WindowInfo> windowInfos(CFTypeRef list);

// A rectangle or a point in AppKit's space (origin at the bottom left of the main screen, y
// upwards), for a main screen `mainHeight` points tall.
Rect topLeftRect(CGRect frame, double mainHeight);
Point topLeftPoint(CGPoint point, double mainHeight);

}  // namespace kemu::platform::macos
