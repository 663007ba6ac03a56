#include "apps/banners.h"

#include <string_view>

#include "core/elements.h"

namespace kemu::apps {
namespace {

using platform::Element;

// The application element is depth 0; depth 14 is examined, its children are not.
constexpr int kDepthLimit = 15;
constexpr std::string_view kNotificationSubrole = "AXNotificationCenter";

void collectFrames(Context& ctx, const Element& element, int depth,
                   std::vector<platform::Rect>& out) {
  if (depth >= kDepthLimit) return;
  if (ax::str(ctx, element, "AXRole") == "AXMenuBar") return;
  if (ax::str(ctx, element, "AXSubrole").starts_with(kNotificationSubrole)) {
    if (auto frame = ax::frame(ctx, element)) {
      out.push_back(*frame);
      return;
    }
  }
  for (const Element& child : ax::children(ctx, element)) {
    collectFrames(ctx, child, depth + 1, out);
  }
}

}  // namespace

std::optional<platform::RunningApp> notificationHost(Context& ctx) {
  auto found = ctx.os.workspace.runningApplications(ctx.os.identities.ncBundle);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<platform::Rect> bannerFrames(Context& ctx) {
  std::vector<platform::Rect> frames;
  auto nc = notificationHost(ctx);
  if (!nc) return frames;
  collectFrames(ctx, ctx.os.ax.application(nc->pid), 0, frames);
  return frames;
}

}  // namespace kemu::apps
