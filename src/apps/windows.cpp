#include "apps/windows.h"

#include "apps/banners.h"
#include "apps/lookup.h"
#include "core/elements.h"
#include "core/reply.h"

namespace kemu::apps {
namespace {

using platform::WindowInfo;

double areaOf(Context& ctx, const platform::Element& window) {
  auto frame = ax::frame(ctx, window);
  return frame ? frame->width * frame->height : 0.0;
}

// The bounds the main-window choice trusts: every value a number, missing edges as 0.
std::optional<platform::Rect> numericBounds(const WindowInfo& window) {
  if (!window.bounds || !window.bounds->numeric) return std::nullopt;
  return window.bounds->rect;
}

}  // namespace

std::vector<WindowRecord> wechatWindows(Context& ctx) {
  std::vector<WindowRecord> records;
  auto wechat = wechatApp(ctx);
  if (!wechat) return records;
  for (const WindowInfo& window : ctx.os.windows.onScreenWindows()) {
    if (window.ownerPid != wechat->pid) continue;
    if (!window.number) continue;
    if (!window.bounds) continue;
    const platform::Rect& box = window.bounds->rect;
    if (!(box.width >= 40) || !(box.height >= 20)) continue;
    if (window.alpha && !(*window.alpha >= 0.05)) continue;
    records.push_back({*window.number, box, window.layer.value_or(0)});
  }
  return records;
}

std::optional<MainWindow> wechatWindowInfo(Context& ctx) {
  auto wechat = wechatApp(ctx);
  if (!wechat) return std::nullopt;
  const std::vector<WindowInfo> windows = ctx.os.windows.onScreenWindows();
  const WindowInfo* best = nullptr;
  double bestArea = 0;
  for (const WindowInfo& window : windows) {
    if (window.ownerPid != wechat->pid) continue;
    // A missing layer is no ordinary window here.
    if (window.layer != 0) continue;
    auto box = numericBounds(window);
    const double area = box ? box->width * box->height : 0.0;
    // Strictly greater: among equals the front-most stays.
    if (best == nullptr || area > bestArea) {
      best = &window;
      bestArea = area;
    }
  }
  if (best == nullptr) return std::nullopt;
  auto box = numericBounds(*best);
  if (!best->number || !box) return std::nullopt;
  return MainWindow{*best->number, *box};
}

std::optional<Json> wechatAt(Context& ctx, double x, double y) {
  auto wechat = wechatApp(ctx);
  if (!wechat) return failure("wechat_closed");
  platform::Point point{x, y};
  auto covered = [](const std::string& by) {
    return Json{{"ok", false}, {"error", "covered"}, {"by", by}};
  };

  for (const platform::Rect& banner : apps::bannerFrames(ctx)) {
    if (banner.contains(point)) return covered("notification");
  }

  double overlayWidth = 1296;
  double overlayHeight = 810;
  if (auto screens = ctx.os.windows.screens(); !screens.empty()) {
    overlayWidth = 0.9 * screens.front().frame.width;
    overlayHeight = 0.9 * screens.front().frame.height;
  }

  for (const WindowInfo& window : ctx.os.windows.onScreenWindows()) {
    if (!window.bounds) continue;
    const platform::Rect& box = window.bounds->rect;
    if (window.alpha && !(*window.alpha > 0.05)) continue;
    if (box.width < 2 || box.height < 2) continue;
    if (!box.contains(point)) continue;

    platform::Pid owner = window.ownerPid.value_or(0);
    if (owner == wechat->pid) return std::nullopt;
    std::string bundle;
    if (auto app = ctx.os.workspace.runningApplication(owner)) bundle = app->bundleId.value_or("");
    if (ctx.os.identities.overlayBundles.contains(bundle) && box.width >= overlayWidth &&
        box.height >= overlayHeight) {
      continue;
    }
    return covered(window.ownerName.value_or(bundle));
  }
  return covered("");
}

std::optional<platform::Element> largestWindow(Context& ctx,
                                               const std::vector<platform::Element>& windows) {
  std::optional<platform::Element> best;
  double bestArea = 0;
  for (const platform::Element& window : windows) {
    double area = areaOf(ctx, window);
    if (!best || area > bestArea) {
      best = window;
      bestArea = area;
    }
  }
  return best;
}

std::vector<platform::Element> axWindows(Context& ctx, platform::Pid pid) {
  auto value = ax::attr(ctx, ctx.os.ax.application(pid), "AXWindows");
  if (!value) return {};
  const platform::AxArray* array = value->as<platform::AxArray>();
  if (array == nullptr) return {};
  std::vector<platform::Element> out;
  for (const platform::AxValue& item : *array) {
    const platform::Element* window = item.as<platform::Element>();
    if (window == nullptr) return {};
    out.push_back(*window);
  }
  return out;
}

}  // namespace kemu::apps
