#include "apps/lookup.h"

#include "core/request.h"
#include "core/unicode.h"

namespace kemu::apps {
namespace {

bool looksLikeWeChat(Context& ctx, const std::string& name) {
  std::string lower = unicode::lowercase(name);
  for (const platform::NameRule& rule : ctx.os.identities.nameRules) {
    const std::string& subject = rule.ignoreCase ? lower : name;
    bool hit = rule.match == platform::NameRule::Match::kEquals
                   ? subject == rule.text
                   : subject.find(rule.text) != std::string::npos;
    if (hit) return true;
  }
  return false;
}

bool isRegularApp(Context& ctx, Pid pid) {
  auto app = ctx.os.workspace.runningApplication(pid);
  return app && app->policy == platform::policy::kRegular;
}

}  // namespace

std::optional<RunningApp> wechatApp(Context& ctx) {
  for (const std::string& bundle : ctx.os.identities.bundleIds) {
    auto found = ctx.os.workspace.runningApplications(bundle);
    if (!found.empty()) return found.front();
  }
  for (RunningApp& app : ctx.os.workspace.runningApplications()) {
    if (looksLikeWeChat(ctx, app.name.value_or(""))) return std::move(app);
  }
  return std::nullopt;
}

std::optional<RunningApp> target(Context& ctx, const Json& request) {
  if (auto bundle = request::string(request, "bundle")) {
    auto found = ctx.os.workspace.runningApplications(*bundle);
    if (found.empty()) return std::nullopt;
    return found.front();
  }
  return wechatApp(ctx);
}

std::optional<Pid> focusPid(Context& ctx) {
  auto focused = ctx.os.ax.copyAttribute(ctx.os.ax.systemWide(), "AXFocusedApplication");
  if (!focused.ok() || !focused.value) return std::nullopt;
  const platform::Element* element = focused.value->as<platform::Element>();
  if (element == nullptr) return std::nullopt;
  auto pid = ctx.os.ax.pidOf(*element);
  if (!pid.ok() || !pid.value) return std::nullopt;
  return pid.value;
}

std::optional<Pid> topWindowOwner(Context& ctx) {
  for (const platform::WindowInfo& window : ctx.os.windows.onScreenWindows()) {
    // A missing layer is no ordinary window.
    if (window.layer != 0) continue;
    if (window.alpha && !(*window.alpha > 0.05)) continue;
    // The size must be given, not read as 0 for a missing edge.
    if (!window.bounds || !window.bounds->sized) continue;
    if (!(window.bounds->rect.width >= 100) || !(window.bounds->rect.height >= 50)) continue;
    auto owner = window.ownerPid;
    if (!owner) continue;
    if (isRegularApp(ctx, *owner)) return owner;
  }
  return std::nullopt;
}

std::optional<Pid> frontPid(Context& ctx) {
  if (auto focus = focusPid(ctx)) {
    if (auto app = ctx.os.workspace.runningApplication(*focus)) {
      if (ctx.os.identities.blockerBundles.contains(app->bundleId.value_or(""))) return focus;
      if (app->policy == platform::policy::kRegular) return focus;
    }
  }
  if (auto owner = topWindowOwner(ctx)) return owner;
  return focusPid(ctx);
}

}  // namespace kemu::apps
