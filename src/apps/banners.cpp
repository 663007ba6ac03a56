#include "apps/banners.h"

#include <string_view>

#include "core/elements.h"

namespace kemu::apps {
namespace {

using platform::Element;

// The application element is depth 0; depth 14 is examined, its children are not.
constexpr int kDepthLimit = 15;
constexpr std::string_view kNotificationSubrole = "AXNotificationCenter";

// Everything the walk may want of an element, in one batch: a round trip to Notification
// Center costs far more than the attributes a branch leaves unused.
enum WalkAttribute { kRole, kSubrole, kPosition, kSize, kChildren };
constexpr std::string_view kWalkAttributes[] = {"AXRole", "AXSubrole", "AXPosition", "AXSize",
                                                "AXChildren"};

void collectFrames(Context& ctx, const Element& element, int depth,
                   std::vector<platform::Rect>& out) {
  if (depth >= kDepthLimit) return;
  auto values = ax::attrs(ctx, element, kWalkAttributes);
  if (ax::textOf(values[kRole]) == "AXMenuBar") return;
  if (ax::textOf(values[kSubrole]).starts_with(kNotificationSubrole)) {
    if (auto frame = ax::frameOf(values[kPosition], values[kSize])) {
      out.push_back(*frame);
      return;
    }
  }
  for (const Element& child : ax::elementsOf(std::move(values[kChildren]))) {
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
