// Synthesised input on the simulated desktop: the pointer, idle time, and the rules and clips
// that clicks and keys start.
#include "platform/sim/services.h"

namespace kemu::platform::sim {
namespace {

// The desktop's virtual key codes, which its log shows and its key rules name.
uint16_t keyCode(Key key) {
  switch (key) {
    case Key::kReturn:
      return 36;
    case Key::kEnter:
      return 76;
    case Key::kTab:
      return 48;
    case Key::kSpace:
      return 49;
    case Key::kDelete:
      return 51;
    case Key::kEscape:
      return 53;
    case Key::kDown:
      return 125;
    case Key::kUp:
      return 126;
    case Key::kLeft:
      return 123;
    case Key::kRight:
      return 124;
    case Key::kHome:
      return 115;
    case Key::kEnd:
      return 119;
    case Key::kPageUp:
      return 116;
    case Key::kPageDown:
      return 121;
    case Key::kA:
      return 0;
    case Key::kC:
      return 8;
    case Key::kV:
      return 9;
    case Key::kF:
      return 3;
    case Key::kX:
      return 7;
    case Key::kZ:
      return 6;
    case Key::kW:
      return 13;
    case Key::kH:
      return 4;
  }
  return 0xFFFF;
}

// The event flag bits of the modifiers.
uint64_t eventFlags(Modifiers held) {
  uint64_t flags = 0;
  if (held.has(Modifier::kShift)) flags |= 0x20000;
  if (held.has(Modifier::kControl)) flags |= 0x40000;
  if (held.has(Modifier::kOption)) flags |= 0x80000;
  if (held.has(Modifier::kCommand)) flags |= 0x100000;
  return flags;
}

}  // namespace

void SimEvents::postMouse(MouseEventType type, Point location, MouseButton button,
                          std::optional<int64_t> clickState) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  w_.pointer = location;
  w_.lastEvent = w_.t();
  const char* kind = "move";
  // A move is logged with the button it was given.
  int buttonNumber = button == MouseButton::kRight ? 1 : 0;
  bool left = false;
  switch (type) {
    case MouseEventType::kLeftDown:
      kind = "down", buttonNumber = 0, left = true;
      break;
    case MouseEventType::kLeftUp:
      kind = "up", buttonNumber = 0, left = true;
      break;
    case MouseEventType::kRightDown:
      kind = "down", buttonNumber = 1;
      break;
    case MouseEventType::kRightUp:
      kind = "up", buttonNumber = 1;
      break;
    case MouseEventType::kMoved:
      break;
  }
  Row row{{"type", kind}, {"button", buttonNumber}, {"x", location.x}, {"y", location.y}};
  if (left && clickState) row["state"] = *clickState;
  w_.log("mouse", row);
  if (type != MouseEventType::kLeftDown) return;
  for (const auto& clip : w_.audio.clips) {
    if (clip->rect && clip->rect->contains(location)) w_.startClip(clip, clip->delay);
  }
  Trigger event;
  event.kind = Trigger::Kind::kClick;
  event.rect = Rect{location.x, location.y, 0, 0};
  w_.fire(event);
}

void SimEvents::postKey(Key key, bool down, Modifiers held, std::optional<Pid> to) {
  uint16_t code = keyCode(key);
  uint64_t flags = eventFlags(held);
  w_.enter();
  std::lock_guard lock(w_.mutex);
  w_.lastEvent = w_.t();
  w_.log(
      "key",
      Row{{"code", code}, {"down", down}, {"flags", flags}, {"to", to ? Json(*to) : Json("hid")}});
  if (!down) return;
  Trigger event;
  event.kind = Trigger::Kind::kKey;
  event.code = code;
  event.toPid = to;
  event.toHid = !to;
  w_.fire(event);
}

void SimEvents::postScroll(int32_t dy) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  w_.lastEvent = w_.t();
  w_.log("scroll", Row{{"dy", dy}, {"x", w_.pointer.x}, {"y", w_.pointer.y}});
}

double SimEvents::secondsSinceLastEvent() {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  double now = w_.t();
  return w_.lastEvent ? now - *w_.lastEvent : w_.idleAtStart + now;
}

}  // namespace kemu::platform::sim
