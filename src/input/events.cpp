#include "input/events.h"

#include "input/keys.h"

namespace kemu::input {
namespace {

using platform::MouseButton;
using platform::MouseEventType;
using platform::Point;

}  // namespace

platform::Modifiers flags(const std::vector<std::string>& names) {
  platform::Modifiers held;
  for (const std::string& name : names) {
    for (const ModifierName& entry : kModifierNames) {
      if (entry.name == name) held.add(entry.modifier);
    }
  }
  return held;
}

void click(Context& ctx, double x, double y, int64_t count) {
  auto& events = ctx.os.events;
  auto& clock = ctx.os.clock;
  Point at{x, y};
  events.postMouse(MouseEventType::kMoved, at, MouseButton::kLeft, std::nullopt);
  clock.sleep(0.060);
  for (int64_t i = 1; i <= count; ++i) {
    events.postMouse(MouseEventType::kLeftDown, at, MouseButton::kLeft, i);
    clock.sleep(0.040);
    events.postMouse(MouseEventType::kLeftUp, at, MouseButton::kLeft, i);
    clock.sleep(0.040);
    clock.sleep(0.070);
  }
}

void rclick(Context& ctx, double x, double y) {
  auto& events = ctx.os.events;
  auto& clock = ctx.os.clock;
  Point at{x, y};
  events.postMouse(MouseEventType::kMoved, at, MouseButton::kLeft, std::nullopt);
  clock.sleep(0.080);
  events.postMouse(MouseEventType::kRightDown, at, MouseButton::kRight, std::nullopt);
  clock.sleep(0.050);
  events.postMouse(MouseEventType::kRightUp, at, MouseButton::kRight, std::nullopt);
  clock.sleep(0.050);
}

void keyPress(Context& ctx, platform::Key key, platform::Modifiers held,
              std::optional<platform::Pid> pid) {
  ctx.os.events.postKey(key, true, held, pid);
  ctx.os.clock.sleep(0.030);
  ctx.os.events.postKey(key, false, held, pid);
  ctx.os.clock.sleep(0.030);
}

}  // namespace kemu::input
