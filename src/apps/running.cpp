#include "apps/running.h"

#include "apps/lookup.h"

namespace kemu::apps {

Json cmdApps(Context& ctx, const Json&) {
  Json list = Json::array();
  for (const RunningApp& app : ctx.os.workspace.runningApplications()) {
    if (!app.bundleId) continue;
    list.push_back({{"b", *app.bundleId}, {"pid", app.pid}, {"n", app.name.value_or("")}});
  }
  return {{"ok", true}, {"apps", std::move(list)}};
}

Json cmdFront(Context& ctx, const Json&) {
  std::optional<Pid> front = frontPid(ctx);
  std::optional<RunningApp> frontApp;
  if (front) frontApp = ctx.os.workspace.runningApplication(*front);

  std::string focusBundle;
  if (auto focus = focusPid(ctx)) {
    if (auto app = ctx.os.workspace.runningApplication(*focus)) {
      focusBundle = app->bundleId.value_or("");
    }
  }

  std::optional<RunningApp> wechat = wechatApp(ctx);
  bool isFront = front && wechat && wechat->pid == *front;
  bool active = false;
  if (isFront) {
    // An empty focus bundle means the focus could not be told apart: trust the front check.
    active = focusBundle.empty() || focusPid(ctx) == front;
  }

  return {{"ok", true},
          {"front", isFront},
          {"active", active},
          {"pid", front.value_or(0)},
          {"app", frontApp ? frontApp->name.value_or("") : ""},
          {"bundle", frontApp ? frontApp->bundleId.value_or("") : ""},
          {"focus", focusBundle},
          {"blocked", ctx.os.identities.blockerBundles.contains(focusBundle)},
          {"hidden", wechat && wechat->hidden},
          {"wechat", wechat.has_value()}};
}

}  // namespace kemu::apps
