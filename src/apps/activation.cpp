#include "apps/activation.h"

#include <limits>

#include "apps/lookup.h"
#include "apps/windows.h"
#include "core/elements.h"
#include "core/reply.h"
#include "core/request.h"

namespace kemu::apps {
namespace {

using platform::AxValue;
using platform::Element;

// One request to the front is often ignored, so it is repeated, each time with a short watch.
constexpr int kAttempts = 4;
constexpr int kPollsPerAttempt = 8;
constexpr double kPollPause = 0.100;
// A launch request that never completes must not hold the queue for long.
constexpr double kOpenWait = 4.0;
constexpr int kMainWindowChecks = 20;
constexpr double kMainWindowPause = 0.150;
// Smaller WeChat windows (login prompts, image viewers) are not the chat window.
constexpr double kMainWindowMinWidth = 300;

constexpr int kFinderPasses = 3;
constexpr int kFinderChecks = 6;
constexpr uint32_t kAllWindows = 1;
constexpr uint32_t kDefaultOptions = 0;

bool hasMainWindow(Context& ctx) {
  for (const WindowRecord& record : wechatWindows(ctx)) {
    if (record.layer == 0 && record.bounds.width > kMainWindowMinWidth) return true;
  }
  return false;
}

// The focus may lag behind the window order, so both must agree before the app counts as front.
bool inFront(Context& ctx, Pid pid) {
  if (frontPid(ctx) != pid) return false;
  auto focus = focusPid(ctx);
  return !focus || *focus == pid;
}

// WeChat runs but shows no chat window: asking the workspace to open it brings one up.
void openMainWindow(Context& ctx, const std::string& bundleUrl) {
  auto done = ctx.os.clock.makeSignal();
  ctx.os.workspace.openApplication(bundleUrl, [done] { done->signal(); });
  done->wait(kOpenWait);
  for (int i = 0; i < kMainWindowChecks; ++i) {
    if (hasMainWindow(ctx)) return;
    ctx.os.clock.sleep(kMainWindowPause);
  }
}

// The window to raise: a named application's first, WeChat's largest (its chat window).
std::optional<Element> pickWindow(Context& ctx, Pid pid, bool byPid) {
  std::vector<Element> windows = axWindows(ctx, pid);
  if (windows.empty()) return std::nullopt;
  if (byPid) return windows.front();
  return largestWindow(ctx, windows);
}

void raise(Context& ctx, const Element& window, bool makeMain) {
  auto minimized = ax::attr(ctx, window, "AXMinimized");
  if (minimized && minimized->as<bool>() != nullptr && *minimized->as<bool>()) {
    ctx.os.ax.setAttribute(window, "AXMinimized", AxValue{false});
  }
  ctx.os.ax.performAction(window, "AXRaise");
  if (makeMain) ctx.os.ax.setAttribute(window, "AXMain", AxValue{true});
}

std::optional<RunningApp> appForPid(Context& ctx, const Json& request) {
  auto pid = request::integer(request, "pid");
  // A number past the 32-bit range cannot be a process id, so it names no process.
  if (!pid || *pid < std::numeric_limits<Pid>::min() || *pid > std::numeric_limits<Pid>::max()) {
    return std::nullopt;
  }
  return ctx.os.workspace.runningApplication(static_cast<Pid>(*pid));
}

}  // namespace

Json cmdActivate(Context& ctx, const Json& request) {
  const bool byPid = request::has(request, "pid");
  auto app = byPid ? appForPid(ctx, request) : wechatApp(ctx);
  if (!app) return failure(byPid ? "no_app" : "wechat_closed");

  if (app->hidden) ctx.os.workspace.unhide(app->pid);
  if (!byPid && !hasMainWindow(ctx) && app->bundleUrl) openMainWindow(ctx, *app->bundleUrl);

  Element element = ctx.os.ax.application(app->pid);
  platform::AxError code = platform::ax::kSuccess;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    code = ctx.os.ax.setAttribute(element, "AXFrontmost", AxValue{true});
    if (auto window = pickWindow(ctx, app->pid, byPid)) raise(ctx, *window, !byPid);
    // The accessibility write alone usually suffices; the workspace call is the heavier hammer.
    if (attempt > 1 || code != platform::ax::kSuccess) {
      ctx.os.workspace.activate(app->pid, kAllWindows);
    }
    for (int poll = 0; poll < kPollsPerAttempt; ++poll) {
      if (inFront(ctx, app->pid)) return {{"ok", true}, {"tries", attempt}};
      ctx.os.clock.sleep(kPollPause);
    }
  }

  auto front = frontPid(ctx);
  if (front == app->pid) return {{"ok", true}, {"tries", kAttempts + 1}};
  std::string name;
  if (front) {
    if (auto frontApp = ctx.os.workspace.runningApplication(*front)) {
      name = frontApp->name.value_or("");
    }
  }
  return {{"ok", false}, {"error", "not_front"}, {"ax", code}, {"front", name}};
}

Json cmdHide(Context& ctx, const Json&) {
  if (auto wechat = wechatApp(ctx)) ctx.os.workspace.hide(wechat->pid);
  return {{"ok", true}};
}

Json cmdBack(Context& ctx, const Json&) {
  auto wechat = wechatApp(ctx);
  if (!wechat) return failure("wechat_closed");
  if (frontPid(ctx) != wechat->pid) return {{"ok", true}, {"was", "back"}};

  // Handing the front to Finder keeps WeChat's windows where they are; hiding is the fallback.
  auto finders = ctx.os.workspace.runningApplications(ctx.os.identities.finderBundle);
  if (!finders.empty()) {
    const RunningApp& finder = finders.front();
    Element element = ctx.os.ax.application(finder.pid);
    for (int pass = 0; pass < kFinderPasses; ++pass) {
      ctx.os.ax.setAttribute(element, "AXFrontmost", AxValue{true});
      ctx.os.workspace.activate(finder.pid, kDefaultOptions);
      for (int check = 0; check < kFinderChecks; ++check) {
        if (frontPid(ctx) != wechat->pid) return {{"ok", true}};
        ctx.os.clock.sleep(kPollPause);
      }
    }
  }
  ctx.os.workspace.hide(wechat->pid);
  return {{"ok", true}, {"hidden", true}};
}

}  // namespace kemu::apps
