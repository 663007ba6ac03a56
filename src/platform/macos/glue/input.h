// Synthesised events through Quartz Event Services: the interface's keys, modifiers and mouse
// events in the platform's codes, and the posting itself.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

#include <optional>

#include "platform/events.h"

namespace kemu::platform::macos {

CGKeyCode keyCode(Key key);
CGEventFlags eventFlags(Modifiers held);
struct MouseCodes {
  CGEventType type;
  CGMouseButton button;
  bool leftButton;  // the event carries a click state
};
MouseCodes mouseCodes(MouseEventType type, MouseButton button);

// Each creates its own event source in the HID system state; an event that cannot be created is
// not posted.
void postMouse(MouseEventType type, Point location, MouseButton button,
               std::optional<int64_t> clickState);
void postKey(Key key, bool down, Modifiers held, std::optional<Pid> to);
void postScroll(int32_t dy);
double secondsSinceLastEvent();

}  // namespace kemu::platform::macos
