#include "apps/windows.h"

#include "apps/banners.h"
#include "apps/lookup.h"
#include "apps/window_info.h"
#include "core/elements.h"
#include "core/reply.h"

namespace kemu::apps {
namespace {

double areaOf(Context& ctx, const platform::Element& window) {
  auto frame = ax::frame(ctx, window);
  return frame ? frame->width * frame->height : 0.0;
}

}  // namespace

std::vector<WindowRecord> wechatWindows(Context& ctx) {
  std::vector<WindowRecord> records;
  auto wechat = wechatApp(ctx);
  if (!wechat) return records;
  for (const WindowInfo& window : ctx.os.windows.onScreenWindows()) {
    if (ownerPid(window) != wechat->pid) continue;
    auto number = windowNumber(window);
    if (!number) continue;
    auto box = bounds(window);
    if (!box) continue;
    if (!(box->width >= 40) || !(box->height >= 20)) continue;
    if (auto alpha = numberKey(window, "kCGWindowAlpha"); alpha && !(*alpha >= 0.05)) continue;
    records.push_back({*number, *box, integerKey(window, "kCGWindowLayer").value_or(0)});
  }
  return records;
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
    auto box = bounds(window);
    if (!box) continue;
    if (auto alpha = numberKey(window, "kCGWindowAlpha"); alpha && !(*alpha > 0.05)) continue;
    if (box->width < 2 || box->height < 2) continue;
    if (!box->contains(point)) continue;

    platform::Pid owner = ownerPid(window).value_or(0);
    if (owner == wechat->pid) return std::nullopt;
    std::string bundle;
    if (auto app = ctx.os.workspace.runningApplication(owner)) bundle = app->bundleId.value_or("");
    if (ctx.os.identities.overlayBundles.contains(bundle) && box->width >= overlayWidth &&
        box->height >= overlayHeight) {
      continue;
    }
    return covered(stringKey(window, "kCGWindowOwnerName").value_or(bundle));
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
