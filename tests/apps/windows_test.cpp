// WeChat's window list and the covered check, seen through "window" and "click".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace kemu::testing {
namespace {

constexpr int kWeChat = 501;
constexpr int kDock = 80;
constexpr int kNotificationCenter = 90;

Json bounds(double x, double y, double w, double h) {
  return {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}};
}

Json window(int number, int pid, Json box, Json more = Json::object()) {
  Json w = {{"kCGWindowNumber", number},
            {"kCGWindowOwnerPID", pid},
            {"kCGWindowLayer", 0},
            {"kCGWindowBounds", std::move(box)}};
  w.update(more);
  return w;
}

Json wechatWindow() {
  return window(101, kWeChat, bounds(100, 60, 900, 700), {{"kCGWindowOwnerName", "WeChat"}});
}

std::vector<Json> apps() {
  return {{{"pid", kWeChat}, {"bundle", "com.tencent.xinWeChat"}, {"name", "WeChat"}},
          {{"pid", kDock}, {"bundle", "com.apple.dock"}, {"name", "Dock"}, {"policy", 1}},
          {{"pid", 600}, {"bundle", "org.example.editor"}, {"name", "Editor"}}};
}

Options on(Json scene) {
  Options options;
  options.scene = std::move(scene);
  return options;
}

TEST(WindowTest, ListsWeChatsVisibleWindowsFrontToBack) {
  Json scene = {{"apps", apps()},
                {"windows",
                 {window(7, 600, bounds(0, 0, 500, 500)),
                  window(101, kWeChat, bounds(100, 60, 900, 700), {{"kCGWindowLayer", 0}}),
                  window(102, kWeChat, bounds(10, 10, 39, 300)),  // too narrow
                  window(103, kWeChat, bounds(10, 10, 300, 19)),  // too low
                  window(104, kWeChat, bounds(10, 10, 40, 20), {{"kCGWindowAlpha", 0.04}}),
                  window(105, kWeChat, bounds(10, 10, 40, 20), {{"kCGWindowAlpha", 0.05}}),
                  window(106, kWeChat, bounds(1, 2, 300, 200), {{"kCGWindowLayer", 3}}),
                  window(107, kWeChat, bounds(1, 2, 300, 200), {{"kCGWindowLayer", "3"}}),
                  window(108, kWeChat, {{"X", 5}, {"Width", 50}, {"Height", 30}}),  // Y reads as 0
                  window(109, kWeChat, bounds(1, 2, 300, 200), {{"kCGWindowNumber", "109"}}),
                  window(110, kWeChat, bounds(1, 2, 300, 200), {{"kCGWindowBounds", "wide"}}),
                  window(111, kWeChat, bounds(1, 2, 300, 200), {{"kCGWindowOwnerPID", "501"}})}}};
  Agent agent(on(scene));
  Json reply = agent.request({{"cmd", "window"}});
  Json expected = {{"ok", true},
                   {"pid", kWeChat},
                   {"hidden", false},
                   {"windows",
                    {{{"id", 101}, {"f", {100, 60, 900, 700}}, {"layer", 0}},
                     {{"id", 105}, {"f", {10, 10, 40, 20}}, {"layer", 0}},
                     {{"id", 106}, {"f", {1, 2, 300, 200}}, {"layer", 3}},
                     {{"id", 107}, {"f", {1, 2, 300, 200}}, {"layer", 0}},
                     {{"id", 108}, {"f", {5, 0, 50, 30}}, {"layer", 0}}}}};
  EXPECT_EQ(reply, expected);
}

TEST(WindowTest, ReportsHiddenAndAbsentWeChat) {
  Json scene = {{"apps", {{{"pid", kWeChat}, {"bundle", "com.tencent.WeChat"}, {"hidden", true}}}}};
  EXPECT_EQ(Agent(on(scene)).request({{"cmd", "window"}}),
            Json({{"ok", true}, {"pid", kWeChat}, {"windows", Json::array()}, {"hidden", true}}));
  EXPECT_EQ(Agent(on({{"apps", Json::array()}})).request({{"cmd", "window"}}),
            Json({{"ok", false}, {"error", "wechat_closed"}}));
}

// Notification Center with one banner of any application at (1090, 40, 340, 72).
Json notificationCenter() {
  Json bannerEl = {{"AXRole", "AXGroup"},
                   {"AXSubrole", "AXNotificationCenterBanner"},
                   {"frame", {1090, 40, 340, 72}}};
  return {{"pid", kNotificationCenter},
          {"bundle", "com.apple.notificationcenterui"},
          {"name", "Notification Center"},
          {"policy", 1},
          {"ax", {{"children", {{{"AXRole", "AXWindow"}, {"children", {bannerEl}}}}}}}};
}

struct CoveredCase {
  const char* what;
  std::vector<Json> windows;  // in front of WeChat's window at (100, 60, 900, 700)
  double x, y;
  Json by;  // null: the click goes through
  Json screens = nullptr;
};

TEST(CoveredCheckTest, DecidesByTheTopmostQualifyingWindow) {
  const CoveredCase cases[] = {
      {"WeChat on top", {}, 500, 400, nullptr},
      {"another app's window",
       {window(7, 600, bounds(400, 300, 300, 300), {{"kCGWindowOwnerName", "Editor"}})},
       500,
       400,
       "Editor"},
      {"alpha exactly 0.05 does not cover",
       {window(7, 600, bounds(0, 0, 1440, 900),
               {{"kCGWindowOwnerName", "Editor"}, {"kCGWindowAlpha", 0.05}})},
       500,
       400,
       nullptr},
      {"alpha just above 0.05 covers",
       {window(7, 600, bounds(0, 0, 1440, 900),
               {{"kCGWindowOwnerName", "Editor"}, {"kCGWindowAlpha", 0.051}})},
       500,
       400,
       "Editor"},
      {"a 1-point-wide window does not cover",
       {window(7, 600, bounds(500, 0, 1, 900), {{"kCGWindowOwnerName", "Editor"}})},
       500,
       400,
       nullptr},
      {"a window without bounds is passed over",
       {window(7, 600, nullptr, {{"kCGWindowOwnerName", "Editor"}})},
       500,
       400,
       nullptr},
      {"a full-screen Dock window does not count",
       {window(8, kDock, bounds(0, 0, 1296, 810), {{"kCGWindowOwnerName", "Dock"}})},
       500,
       400,
       nullptr},
      {"a Dock window of normal size covers",
       {window(8, kDock, bounds(0, 300, 1440, 200), {{"kCGWindowOwnerName", "Dock"}})},
       500,
       400,
       "Dock"},
      {"overlay size without a screen is 1296 x 810",
       {window(8, kDock, bounds(0, 0, 1296, 809), {{"kCGWindowOwnerName", "Dock"}})},
       500,
       400,
       "Dock",
       Json::array()},
      {"a full-screen window of a regular app covers",
       {window(7, 600, bounds(0, 0, 1440, 900), {{"kCGWindowOwnerName", "Editor"}})},
       500,
       400,
       "Editor"},
      {"without an owner name the bundle stands in",
       {window(7, 600, bounds(400, 300, 300, 300))},
       500,
       400,
       "org.example.editor"},
      {"an unknown owner without a name is \"\"",
       {window(7, 4242, bounds(400, 300, 300, 300))},
       500,
       400,
       ""},
      {"the right edge is outside WeChat's window", {}, 1000, 400, ""},
      {"the bottom edge is outside WeChat's window", {}, 500, 760, ""},
      {"the left and top edges are inside", {}, 100, 60, nullptr},
      {"no window at all", {}, 5, 5, ""},
  };
  for (const CoveredCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Json> windows = c.windows;
    windows.push_back(wechatWindow());
    Json scene = {{"apps", apps()}, {"windows", windows}};
    if (!c.screens.is_null()) scene["screens"] = c.screens;
    Agent agent(on(scene));
    Json reply = agent.request({{"cmd", "click"}, {"x", c.x}, {"y", c.y}});
    if (c.by.is_null()) {
      EXPECT_EQ(reply, Json({{"ok", true}}));
    } else {
      EXPECT_EQ(reply, Json({{"ok", false}, {"error", "covered"}, {"by", c.by}}));
      EXPECT_TRUE(agent.effects("mouse").empty());
    }
  }
}

TEST(CoveredCheckTest, BannersComeFirstEvenOverWeChat) {
  std::vector<Json> all = apps();
  all.push_back(notificationCenter());
  // WeChat's window reaches under the banner; nothing else is there.
  Json scene = {
      {"apps", all},
      {"windows",
       {window(101, kWeChat, bounds(0, 0, 1440, 900), {{"kCGWindowOwnerName", "WeChat"}})}}};
  Agent agent(on(scene));
  const Json byBanner = {{"ok", false}, {"error", "covered"}, {"by", "notification"}};
  EXPECT_EQ(agent.request({{"cmd", "click"}, {"x", 1090}, {"y", 40}}), byBanner);
  EXPECT_EQ(agent.request({{"cmd", "rclick"}, {"x", 1429}, {"y", 111}}), byBanner);
  EXPECT_EQ(agent.request({{"cmd", "dclick"}, {"x", 1430}, {"y", 111}}), Json({{"ok", true}}));
  EXPECT_EQ(agent.request({{"cmd", "click"}, {"x", 1200}, {"y", 112}}), Json({{"ok", true}}));
}

}  // namespace
}  // namespace kemu::testing
