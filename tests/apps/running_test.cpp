// "apps", "front" and the WeChat lookup behind every command, on small desktops.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

namespace sc = scene;

Json ask(const Json& desktop, const Json& request) {
  Agent agent({.scene = desktop});
  return agent.request(request);
}

TEST(AppsTest, ListsEveryAppWithABundleInPlatformOrder) {
  Json noBundle = sc::app(7, "", "Helper");
  Json noName = sc::app(8, "com.example.quiet", "");
  Json reply = ask(sc::desktop({sc::finder(), noBundle, sc::wechat(), noName}), {{"cmd", "apps"}});
  EXPECT_EQ(reply, (Json{{"ok", true},
                         {"apps",
                          {{{"b", "com.apple.finder"}, {"pid", 300}, {"n", "Finder"}},
                           {{"b", "com.tencent.xinWeChat"}, {"pid", 501}, {"n", "WeChat"}},
                           {{"b", "com.example.quiet"}, {"pid", 8}, {"n", ""}}}}}));
  EXPECT_EQ(ask(sc::desktop(), {{"cmd", "apps"}}), (Json{{"ok", true}, {"apps", Json::array()}}));
}

// Which application counts as WeChat; "tree" reports the pid it found.
TEST(WeChatLookupTest, BundleIdentifiersFirstThenTheName) {
  struct Case {
    const char* what;
    std::vector<Json> apps;
    int64_t expected;  // 0: none found
  };
  const std::vector<Case> cases{
      {"second bundle id, any name", {sc::app(600, "com.tencent.WeChat", "Weixin")}, 600},
      {"bundle ids beat an earlier name match",
       {sc::app(740, "com.example.a", "WeChat"), sc::app(741, "com.tencent.weixin", "Other")},
       741},
      {"name containing WeChat", {sc::app(700, "com.example.x", "My WECHAT Helper")}, 700},
      {"Chinese name", {sc::app(730, "com.example.c", "\u5fae\u4fe1 Beta")}, 730},
      {"whole name weixin in any case", {sc::app(720, "com.example.z", "WEIXIN")}, 720},
      {"weixin with more words", {sc::app(710, "com.example.y", "Weixin Tools")}, 0},
      // Full lower-casing turns İ into i + U+0307, so this is not "weixin"; a simple mapping
      // to a plain i would take it.
      {"dotted capital I", {sc::app(711, "com.example.d", "WE\u0130X\u0130N")}, 0},
      {"no name at all", {sc::app(712, "com.example.e", "")}, 0},
      {"first match in platform order",
       {sc::app(750, "", "wechat one"), sc::app(751, "", "wechat two")},
       750},
  };
  for (const Case& c : cases) {
    Agent agent({.scene = sc::desktop(c.apps)});
    Json tree = agent.request({{"cmd", "tree"}, {"depth", 0}});
    Json trusted = agent.request({{"cmd", "trusted"}});
    if (c.expected == 0) {
      EXPECT_EQ(tree, (Json{{"ok", false}, {"error", "wechat_closed"}})) << c.what;
      EXPECT_EQ(trusted["wechat"], false) << c.what;
    } else {
      EXPECT_EQ(tree["pid"], c.expected) << c.what;
      EXPECT_EQ(trusted["wechat"], true) << c.what;
    }
  }
}

Json withPolicy(Json app, int policy) {
  app["policy"] = policy;
  return app;
}

Json withAlpha(Json window, Json alpha) {
  if (alpha.is_null()) {
    window.erase("kCGWindowAlpha");
  } else {
    window["kCGWindowAlpha"] = alpha;
  }
  return window;
}

TEST(FrontTest, FocusWindowsAndBlockers) {
  Json security = sc::app(80, "com.apple.SecurityAgent", "SecurityAgent");
  Json agentApp = withPolicy(sc::app(81, "com.example.menubar", "Menu Bar Thing"), 1);
  Json finderWindow = sc::window(20, 300, {0, 0, 800, 600});
  Json wechatWindow = sc::window(101, 501, {100, 60, 900, 700});
  struct Case {
    const char* what;
    Json desktop;
    Json expected;  // the members of the reply that matter here
  };
  auto scene = [](std::vector<Json> apps, std::vector<Json> windows, Json focus) {
    Json d = sc::desktop(std::move(apps), std::move(windows));
    if (!focus.is_null()) d["focus"] = focus;
    return d;
  };
  const std::vector<Case> cases{
      {"blocking system interface holds the focus",
       scene({sc::wechat(), security}, {wechatWindow}, 80),
       {{"pid", 80},
        {"front", false},
        {"blocked", true},
        {"focus", "com.apple.SecurityAgent"},
        {"bundle", "com.apple.SecurityAgent"}}},
      {"focused accessory passed over for the top window's owner",
       scene({sc::finder(), agentApp}, {finderWindow}, 81),
       {{"pid", 300}, {"app", "Finder"}, {"focus", "com.example.menubar"}, {"blocked", false}}},
      {"narrow, faint and mistyped windows are skipped",
       scene(
           {sc::finder(), sc::wechat()},
           {sc::window(1, 300, {0, 0, 99, 600}),
            withAlpha(sc::window(2, 300, {0, 0, 800, 600}), 0.05),
            withAlpha(sc::window(3, 300, {0, 0, 800, 600}), "1"), withAlpha(wechatWindow, nullptr)},
           nullptr),
       {{"pid", 300}, {"front", false}}},
      {"WeChat's window in front without a focus owner",
       scene({sc::finder(), sc::wechat()}, {withAlpha(wechatWindow, nullptr), finderWindow},
             nullptr),
       {{"pid", 501}, {"front", true}, {"active", true}, {"focus", ""}}},
      {"WeChat focused",
       scene({sc::wechat()}, {}, 501),
       {{"pid", 501}, {"front", true}, {"active", true}, {"app", "WeChat"}}},
      {"nothing in front",
       scene({sc::wechat()}, {}, nullptr),
       {{"pid", 0},
        {"app", ""},
        {"bundle", ""},
        {"front", false},
        {"active", false},
        {"wechat", true},
        {"hidden", false}}},
      {"no WeChat",
       scene({sc::finder()}, {finderWindow}, 300),
       {{"pid", 300}, {"front", false}, {"wechat", false}, {"hidden", false}}},
  };
  for (const Case& c : cases) {
    Json reply = ask(c.desktop, {{"cmd", "front"}});
    EXPECT_EQ(reply["ok"], true) << c.what;
    for (const auto& [key, value] : c.expected.items()) {
      EXPECT_EQ(reply[key], value) << c.what << ": " << key << " in " << reply.dump();
    }
  }
}

TEST(FrontTest, ReportsAHiddenWeChat) {
  Json wechat = sc::wechat();
  wechat["hidden"] = true;
  Json reply = ask(sc::desktop({wechat, sc::finder()}, {sc::window(20, 300, {0, 0, 800, 600})}),
                   {{"cmd", "front"}});
  EXPECT_EQ(reply["hidden"], true);
  EXPECT_EQ(reply["wechat"], true);
  EXPECT_EQ(reply["pid"], 300);
}

}  // namespace
}  // namespace kemu::testing
