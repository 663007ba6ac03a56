#include "input/commands.h"

#include <limits>

#include "apps/lookup.h"
#include "apps/windows.h"
#include "core/reply.h"
#include "core/request.h"
#include "core/unicode.h"
#include "input/events.h"
#include "input/keys.h"

namespace kemu::input {
namespace {

using platform::MouseButton;
using platform::MouseEventType;

constexpr int64_t kDefaultScroll = -5;

Json guardedClick(Context& ctx, const Json& request, int64_t count) {
  double x = request::number(request, "x").value_or(0);
  double y = request::number(request, "y").value_or(0);
  if (request::boolean(request, "any") != true) {
    if (auto refused = apps::wechatAt(ctx, x, y)) return std::move(*refused);
  }
  click(ctx, x, y, count);
  return {{"ok", true}};
}

// A wheel event carries a 32-bit delta; a larger turn, however large, is cut to the furthest one
// event can go rather than falling back to the default (which turns the other way).
int32_t wheelDelta(const Json& request) {
  return static_cast<int32_t>(request::clampedInteger(request, "dy",
                                                      std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max())
                                  .value_or(kDefaultScroll));
}

}  // namespace

Json cmdClick(Context& ctx, const Json& request) {
  return guardedClick(ctx, request, 1);
}

Json cmdDclick(Context& ctx, const Json& request) {
  return guardedClick(ctx, request, 2);
}

Json cmdRclick(Context& ctx, const Json& request) {
  double x = request::number(request, "x").value_or(0);
  double y = request::number(request, "y").value_or(0);
  if (auto refused = apps::wechatAt(ctx, x, y)) return std::move(*refused);
  rclick(ctx, x, y);
  return {{"ok", true}};
}

Json cmdKey(Context& ctx, const Json& request) {
  std::string name = unicode::lowercase(request::string(request, "name").value_or(""));
  std::optional<platform::Key> key = keyNamed(name);
  if (!key) return failure("unknown key");
  platform::Modifiers held =
      flags(request::strings(request, "mods").value_or(std::vector<std::string>{}));

  std::optional<platform::Pid> to;
  if (request::boolean(request, "global") != true) {
    auto wechat = apps::wechatApp(ctx);
    if (!wechat) return failure("wechat_closed");
    to = wechat->pid;
  }
  keyPress(ctx, *key, held, to);
  return {{"ok", true}};
}

Json cmdScroll(Context& ctx, const Json& request) {
  platform::Point at{request::number(request, "x").value_or(0),
                     request::number(request, "y").value_or(0)};
  ctx.os.events.postMouse(MouseEventType::kMoved, at, MouseButton::kLeft, std::nullopt);
  ctx.os.clock.sleep(0.050);
  ctx.os.events.postScroll(wheelDelta(request));
  return {{"ok", true}};
}

Json cmdMouse(Context& ctx, const Json&) {
  platform::Point pointer = ctx.os.windows.pointerLocation();
  double idle = ctx.os.events.secondsSinceLastEvent();
  return {{"ok", true}, {"x", pointer.x}, {"y", pointer.y}, {"idle", idle}};
}

}  // namespace kemu::input
