#include "input/events.h"

#include "platform/events.h"

namespace kemu::input {
namespace {

using platform::MouseButton;
using platform::MouseEventType;
using platform::Point;

}  // namespace

uint64_t flags(const std::vector<std::string>& names) {
  uint64_t mask = 0;
  for (const std::string& name : names) {
    if (name == "cmd") mask |= platform::modifier::kCommand;
    if (name == "shift") mask |= platform::modifier::kShift;
    if (name == "alt" || name == "option") mask |= platform::modifier::kOption;
    if (name == "ctrl") mask |= platform::modifier::kControl;
  }
  return mask;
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

void keyPress(Context& ctx, uint16_t code, uint64_t mask, std::optional<platform::Pid> pid) {
  ctx.os.events.postKey(code, true, mask, pid);
  ctx.os.clock.sleep(0.030);
  ctx.os.events.postKey(code, false, mask, pid);
  ctx.os.clock.sleep(0.030);
}

}  // namespace kemu::input
