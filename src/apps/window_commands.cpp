#include "apps/window_commands.h"

#include <algorithm>
#include <cmath>

#include "apps/lookup.h"
#include "apps/windows.h"
#include "core/elements.h"
#include "core/reply.h"
#include "core/request.h"

namespace kemu::apps {
namespace {

using platform::Element;
using platform::Rect;

// The strip at the right edge that the controller's own panel occupies.
constexpr double kStripWidth = 372;
// The menu bar: a window whose top lies above this is partly hidden behind it.
constexpr double kMenuBarBottom = 24;
constexpr double kMinLeft = 8;
constexpr double kMinTop = 32;
constexpr double kBottomMargin = 8;
// Accessibility frames and window-server bounds round differently, so a frame the controller
// read earlier is matched loosely.
constexpr double kFrameSlack = 4;

Json frameJson(const Rect& r) {
  return Json::array({r.x, r.y, r.width, r.height});
}

bool near(const Rect& frame, const std::vector<double>& f) {
  const double mine[4] = {frame.x, frame.y, frame.width, frame.height};
  for (int i = 0; i < 4; ++i) {
    if (!(std::fabs(mine[i] - f[i]) <= kFrameSlack)) return false;
  }
  return true;
}

}  // namespace

Json cmdWindow(Context& ctx, const Json&) {
  auto wechat = wechatApp(ctx);
  if (!wechat) return failure("wechat_closed");
  Json windows = Json::array();
  for (const WindowRecord& record : wechatWindows(ctx)) {
    windows.push_back(
        {{"id", record.id}, {"f", frameJson(record.bounds)}, {"layer", record.layer}});
  }
  return {{"ok", true},
          {"pid", wechat->pid},
          {"windows", std::move(windows)},
          {"hidden", wechat->hidden}};
}

Json cmdStack(Context& ctx, const Json& request) {
  platform::Point point{request::number(request, "x").value_or(0),
                        request::number(request, "y").value_or(0)};
  Json stack = Json::array();
  for (const platform::WindowInfo& window : ctx.os.windows.onScreenWindows()) {
    if (!window.bounds || !window.bounds->rect.contains(point)) continue;
    auto app = ctx.os.workspace.runningApplication(window.ownerPid.value_or(0));
    stack.push_back({
        {"owner", window.ownerName.value_or("")},
        {"bundle", app ? app->bundleId.value_or("") : ""},
        {"policy", app ? app->policy : -1},
        {"layer", window.layer.value_or(0)},
        {"alpha", window.alpha.value_or(1.0)},
        {"f", frameJson(window.bounds->rect)},
        {"name", window.title.value_or("")},
    });
  }
  return {{"ok", true}, {"stack", std::move(stack)}};
}

Json cmdCloseWindow(Context& ctx, const Json& request) {
  auto wechat = wechatApp(ctx);
  auto f = request::numbers(request, "f");
  if (!wechat || !f || f->size() != 4) return failure("bad_args");

  std::vector<Element> windows = axWindows(ctx, wechat->pid);
  double maxArea = 0;
  for (const Element& window : windows) {
    if (auto frame = ax::frame(ctx, window)) maxArea = std::max(maxArea, frame->area());
  }
  for (const Element& window : windows) {
    auto frame = ax::frame(ctx, window);
    if (!frame || !near(*frame, *f)) continue;
    // Closing the main window would quit the conversation view; only a lone window may go.
    if (windows.size() >= 2 && frame->area() >= maxArea) return failure("main_window");
    auto button = ax::attr(ctx, window, "AXCloseButton");
    const Element* close = button ? button->as<Element>() : nullptr;
    if (close == nullptr) return failure("no_close_button");
    platform::AxError code = ctx.os.ax.performAction(*close, "AXPress");
    ctx.os.clock.sleep(0.300);
    return {{"ok", code == platform::ax::kSuccess}, {"ax", code}};
  }
  return failure("no_window");
}

Json cmdPlace(Context& ctx, const Json&) {
  auto wechat = wechatApp(ctx);
  if (!wechat) return failure("wechat_closed");
  auto window = largestWindow(ctx, axWindows(ctx, wechat->pid));
  auto frame = window ? ax::frame(ctx, *window) : std::nullopt;
  if (!frame) return failure("no_window");

  double limit = 1440 - kStripWidth;
  double height = 900;
  if (auto screens = ctx.os.windows.screens(); !screens.empty()) {
    limit = screens.front().frame.width - kStripWidth;
    height = screens.front().frame.height;
  }
  const auto [x, y, w, h] = *frame;
  if (x >= 0 && x + w <= limit && y >= kMenuBarBottom) return {{"ok", true}, {"moved", false}};

  // The minimum comes first: a window too wide or too tall for the space ends at the top left.
  double nx = std::max(std::min(x, limit - w), kMinLeft);
  double ny = std::max(std::min(y, height - h - kBottomMargin), kMinTop);
  if (!std::isfinite(nx) || !std::isfinite(ny)) return failure("ax");
  platform::AxError code = ctx.os.ax.setAttribute(*window, "AXPosition", {platform::Point{nx, ny}});
  ctx.os.clock.sleep(0.250);
  bool ok = code == platform::ax::kSuccess;
  return {{"ok", ok}, {"moved", ok}, {"ax", code}, {"to", Json::array({nx, ny})}};
}

}  // namespace kemu::apps
