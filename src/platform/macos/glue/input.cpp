// Mouse, wheel and key events created and posted with CGEvent.
#include "platform/macos/glue/input.h"

#include "platform/mac_keys.h"
#include "platform/macos/glue/cf.h"

namespace kemu::platform::macos {
namespace {

Owned<CGEventSourceRef> hidSource() {
  return Owned<CGEventSourceRef>(CGEventSourceCreate(kCGEventSourceStateHIDSystemState));
}

}  // namespace

CGKeyCode keyCode(Key key) {
  return macKeyCode(key);
}

CGEventFlags eventFlags(Modifiers held) {
  uint64_t flags = 0;
  if (held.has(Modifier::kShift)) flags |= kCGEventFlagMaskShift;
  if (held.has(Modifier::kControl)) flags |= kCGEventFlagMaskControl;
  if (held.has(Modifier::kOption)) flags |= kCGEventFlagMaskAlternate;
  if (held.has(Modifier::kCommand)) flags |= kCGEventFlagMaskCommand;
  return static_cast<CGEventFlags>(flags);
}

MouseCodes mouseCodes(MouseEventType type, MouseButton button) {
  const CGMouseButton given =
      button == MouseButton::kRight ? kCGMouseButtonRight : kCGMouseButtonLeft;
  switch (type) {
    case MouseEventType::kMoved:
      return {kCGEventMouseMoved, given, false};
    case MouseEventType::kLeftDown:
      return {kCGEventLeftMouseDown, kCGMouseButtonLeft, true};
    case MouseEventType::kLeftUp:
      return {kCGEventLeftMouseUp, kCGMouseButtonLeft, true};
    case MouseEventType::kRightDown:
      return {kCGEventRightMouseDown, kCGMouseButtonRight, false};
    case MouseEventType::kRightUp:
      return {kCGEventRightMouseUp, kCGMouseButtonRight, false};
  }
  return {kCGEventNull, given, false};
}

void postMouse(MouseEventType type, Point location, MouseButton button,
               std::optional<int64_t> clickState) {
  const MouseCodes codes = mouseCodes(type, button);
  Owned<CGEventSourceRef> source = hidSource();
  Owned<CGEventRef> event(CGEventCreateMouseEvent(source.get(), codes.type,
                                                  CGPoint{location.x, location.y}, codes.button));
  if (!event) return;
  if (codes.leftButton && clickState) {
    CGEventSetIntegerValueField(event.get(), kCGMouseEventClickState, *clickState);
  }
  CGEventPost(kCGHIDEventTap, event.get());
}

void postKey(Key key, bool down, Modifiers held, std::optional<Pid> to) {
  Owned<CGEventSourceRef> source = hidSource();
  Owned<CGEventRef> event(CGEventCreateKeyboardEvent(source.get(), keyCode(key), down));
  if (!event) return;
  CGEventSetFlags(event.get(), eventFlags(held));
  if (to) {
    CGEventPostToPid(*to, event.get());
  } else {
    CGEventPost(kCGHIDEventTap, event.get());
  }
}

void postScroll(int32_t dy) {
  Owned<CGEventSourceRef> source = hidSource();
  Owned<CGEventRef> event(
      CGEventCreateScrollWheelEvent2(source.get(), kCGScrollEventUnitLine, 1, dy, 0, 0));
  if (event) CGEventPost(kCGHIDEventTap, event.get());
}

double secondsSinceLastEvent() {
  return CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateHIDSystemState,
                                                kCGAnyInputEventType);
}

}  // namespace kemu::platform::macos
