// Synthesised input on the simulated desktop: the pointer, idle time, and the rules and clips
// that clicks and keys start.
#include "platform/mac_keys.h"
#include "platform/sim/services.h"

namespace kemu::platform::sim {
namespace {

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
  uint16_t code = macKeyCode(key);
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
