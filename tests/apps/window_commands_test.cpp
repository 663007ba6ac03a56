// "stack", "close_window" and "place" end to end on small desktops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace kemu::testing {
namespace {

constexpr int kWeChat = 501;
constexpr double kSlack = 0.025;

Options on(Json scene) {
  Options options;
  options.scene = std::move(scene);
  return options;
}

Json bounds(double x, double y, double w, double h) {
  return {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}};
}

// An accessibility window tied to window `number` of the list, with a close button
// "<id>_close".
Json axWindow(const std::string& id, int number, Json frame, bool closeButton = true) {
  Json w = {{"id", id}, {"AXRole", "AXWindow"}, {"window", number}, {"frame", std::move(frame)}};
  if (closeButton) {
    w["AXCloseButton"] = {{"ref", id + "_close"}};
    w["children"] = {{{"id", id + "_close"}, {"AXRole", "AXButton"}, {"actions", {"AXPress"}}}};
  }
  return w;
}

Json listed(int number, Json frame) {
  return {{"kCGWindowNumber", number},
          {"kCGWindowOwnerPID", kWeChat},
          {"kCGWindowOwnerName", "WeChat"},
          {"kCGWindowLayer", 0},
          {"kCGWindowBounds", bounds(frame[0], frame[1], frame[2], frame[3])}};
}

// WeChat with the given accessibility windows, each also on the window list.
Json wechatWith(std::vector<Json> windows, Json screens = nullptr) {
  Json list = Json::array();
  for (const Json& w : windows) {
    if (w.contains("window") && w.contains("frame"))
      list.push_back(listed(w["window"], w["frame"]));
  }
  Json scene = {{"focus", kWeChat},
                {"apps",
                 {{{"pid", kWeChat},
                   {"bundle", "com.tencent.xinWeChat"},
                   {"name", "WeChat"},
                   {"ax", {{"children", windows}}}}}},
                {"windows", list}};
  if (!screens.is_null()) scene["screens"] = screens;
  return scene;
}

TEST(StackTest, ListsEveryWindowAtThePointFrontmostFirst) {
  Json scene = {
      {"apps",
       {{{"pid", kWeChat}, {"bundle", "com.tencent.xinWeChat"}, {"name", "WeChat"}},
        {{"pid", 80}, {"bundle", "com.apple.dock"}, {"name", "Dock"}, {"policy", 1}}}},
      {"windows",
       {{{"kCGWindowNumber", 1},
         {"kCGWindowOwnerPID", 80},
         {"kCGWindowOwnerName", "Dock"},
         {"kCGWindowName", "Fullscreen Backdrop"},
         {"kCGWindowLayer", 20},
         {"kCGWindowAlpha", 0},
         {"kCGWindowBounds", bounds(0, 0, 1440, 900)}},
        // Tiny, nameless, of no known process: still listed.
        {{"kCGWindowNumber", 2},
         {"kCGWindowOwnerPID", 4242},
         {"kCGWindowLayer", "high"},
         {"kCGWindowBounds", bounds(199.5, 299.5, 1, 1)}},
        {{"kCGWindowNumber", 3}, {"kCGWindowOwnerPID", 80}, {"kCGWindowBounds", "nowhere"}},
        {{"kCGWindowNumber", 4},
         {"kCGWindowOwnerPID", 80},
         {"kCGWindowBounds", bounds(0, 0, 10, 10)}},
        listed(101, {100, 60, 900, 700})}}};
  Agent agent(on(scene));
  Json expected = {{"ok", true},
                   {"stack",
                    {{{"owner", "Dock"},
                      {"bundle", "com.apple.dock"},
                      {"policy", 1},
                      {"layer", 20},
                      {"alpha", 0},
                      {"f", {0, 0, 1440, 900}},
                      {"name", "Fullscreen Backdrop"}},
                     {{"owner", ""},
                      {"bundle", ""},
                      {"policy", -1},
                      {"layer", 0},
                      {"alpha", 1},
                      {"f", {199.5, 299.5, 1, 1}},
                      {"name", ""}},
                     {{"owner", "WeChat"},
                      {"bundle", "com.tencent.xinWeChat"},
                      {"policy", 0},
                      {"layer", 0},
                      {"alpha", 1},
                      {"f", {100, 60, 900, 700}},
                      {"name", ""}}}}};
  EXPECT_EQ(agent.request({{"cmd", "stack"}, {"x", 200}, {"y", 300}}), expected);
  EXPECT_EQ(agent.request({{"cmd", "stack"}, {"x", 1440}, {"y", 0}}),
            Json({{"ok", true}, {"stack", Json::array()}}));
  // Without coordinates the point is (0, 0).
  Json origin = agent.request({{"cmd", "stack"}, {"x", "200"}});
  ASSERT_EQ(origin["stack"].size(), 2u);
  EXPECT_EQ(origin["stack"][1]["f"], Json({0, 0, 10, 10}));
}

const Json kMain = {100, 60, 900, 700};
const Json kSecond = {300, 200, 400, 300};

TEST(CloseWindowTest, Refusals) {
  const Json badArgs = {{"ok", false}, {"error", "bad_args"}};
  struct Case {
    const char* what;
    Json scene;
    Json f;  // null: absent
    Json reply;
  };
  const Case cases[] = {
      {"three numbers", wechatWith({axWindow("main", 101, kMain)}), {300, 200, 400}, badArgs},
      {"five numbers",
       wechatWith({axWindow("main", 101, kMain)}),
       {300, 200, 400, 300, 1},
       badArgs},
      {"a string inside",
       wechatWith({axWindow("main", 101, kMain)}),
       {300, 200, "400", 300},
       badArgs},
      {"no frame", wechatWith({axWindow("main", 101, kMain)}), nullptr, badArgs},
      {"WeChat not running", {{"apps", Json::array()}}, {300, 200, 400, 300}, badArgs},
      {"the main window while a second is open",
       wechatWith({axWindow("main", 101, kMain), axWindow("second", 102, kSecond)}),
       {103, 57, 896, 704},
       {{"ok", false}, {"error", "main_window"}}},
      {"one point too far",
       wechatWith({axWindow("main", 101, kMain), axWindow("second", 102, kSecond)}),
       {300, 200, 400, 304.5},
       {{"ok", false}, {"error", "no_window"}}},
      {"no windows at all",
       wechatWith({}),
       {300, 200, 400, 300},
       {{"ok", false}, {"error", "no_window"}}},
      {"no close button",
       wechatWith({axWindow("main", 101, kMain), axWindow("second", 102, kSecond, false)}),
       {300, 200, 400, 300},
       {{"ok", false}, {"error", "no_close_button"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Agent agent(on(c.scene));
    Json request = {{"cmd", "close_window"}};
    if (!c.f.is_null()) request["f"] = c.f;
    EXPECT_EQ(agent.request(request), c.reply);
    EXPECT_TRUE(agent.effects("action").empty());
  }
}

TEST(CloseWindowTest, PressesTheMatchingWindowsCloseButtonThenPauses) {
  struct Case {
    const char* what;
    std::vector<Json> windows;
    Json f;
    std::string pressed;
  };
  const Case cases[] = {
      {"a secondary window within 4 points",
       {axWindow("main", 101, kMain), axWindow("second", 102, kSecond)},
       {296, 204, 403.5, 296},
       "second_close"},
      {"a lone window can be closed", {axWindow("main", 101, kMain)}, kMain, "main_close"},
      {"the first match decides",
       {axWindow("main", 101, kMain), axWindow("a", 102, kSecond), axWindow("b", 103, kSecond)},
       kSecond,
       "a_close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Agent agent(on(wechatWith(c.windows)));
    EXPECT_EQ(agent.request({{"cmd", "close_window"}, {"f", c.f}}),
              Json({{"ok", true}, {"ax", 0}}));
    std::vector<Json> actions = agent.effects("action");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["el"], c.pressed);
    EXPECT_EQ(actions[0]["name"], "AXPress");
    ASSERT_EQ(agent.request({{"cmd", "key"}, {"name", "tab"}, {"global", true}})["ok"], true);
    double pause = agent.effects("key")[0]["t"].get<double>() - actions[0]["t"].get<double>();
    EXPECT_GE(pause, 0.300 - 1e-6);
    EXPECT_LT(pause, 0.300 + kSlack);
  }
}

TEST(CloseWindowTest, ARefusedPressIsReportedWithItsCode) {
  Json second = axWindow("second", 102, kSecond);
  second["children"][0]["results"] = {{"AXPress", -25204}};
  Agent agent(on(wechatWith({axWindow("main", 101, kMain), second})));
  EXPECT_EQ(agent.request({{"cmd", "close_window"}, {"f", kSecond}}),
            Json({{"ok", false}, {"ax", -25204}}));
  EXPECT_EQ(agent.request({{"cmd", "window"}})["windows"].size(), 2u);
}

TEST(PlaceTest, KeepsTheMainWindowClearOfTheStripAndTheMenuBar) {
  const Json wide = {{{"frame", {0, 0, 1440, 900}}, {"scale", 2.0}}};
  struct Case {
    Json frame;
    Json screens;
    Json to;  // null: not moved
  };
  const Case cases[] = {
      {{100, 30, 900, 700}, nullptr, nullptr},
      {{0, 24, 1068, 700}, nullptr, nullptr},  // touching both limits
      {{-10, 100, 900, 700}, nullptr, {8, 100}},
      {{100, 10, 900, 700}, nullptr, {100, 32}},
      // Once a move is needed, y is raised to 32 though 28 alone would not have moved it.
      {{-10, 28, 900, 700}, nullptr, {8, 32}},
      {{300, 100, 900, 700}, nullptr, {168, 100}},
      // Wider than the room left of the strip: to the left edge.
      {{200, 100, 1200, 700}, wide, {8, 100}},
      // Taller than the screen: to just below the menu bar.
      {{-1, 300, 900, 1000}, nullptr, {8, 32}},
      {{100, 400, 900, 700}, nullptr, nullptr},  // the bottom edge is not tested
      {{-5, 400, 900, 700}, nullptr, {8, 192}},
      // Without a screen the limit is 1068 and the height 900.
      {{1000, 100, 100, 100}, Json::array(), {968, 100}},
      {{1000, 100, 100, 100}, Json::array({{{"frame", {0, 0, 1920, 1080}}}}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame.dump());
    Agent agent(on(wechatWith({axWindow("main", 101, c.frame)}, c.screens)));
    Json reply = agent.request({{"cmd", "place"}});
    if (c.to.is_null()) {
      EXPECT_EQ(reply, Json({{"ok", true}, {"moved", false}}));
      EXPECT_TRUE(agent.effects("set").empty());
      continue;
    }
    EXPECT_EQ(reply, Json({{"ok", true}, {"moved", true}, {"ax", 0}, {"to", c.to}}));
    std::vector<Json> sets = agent.effects("set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]["el"], "main");
    EXPECT_EQ(sets[0]["attr"], "AXPosition");
    EXPECT_EQ(sets[0]["value"], Json({{"point", c.to}}));
    // The window list follows the move.
    Json windows = agent.request({{"cmd", "window"}})["windows"];
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]["f"][0], c.to[0]);
    EXPECT_EQ(windows[0]["f"][1], c.to[1]);
  }
}

TEST(PlaceTest, MovesTheLargestWindowAndPausesAfterTheWrite) {
  Agent agent(on(wechatWith({axWindow("small", 102, {-50, 100, 400, 300}),
                             axWindow("main", 101, {-20, 100, 900, 700}),
                             axWindow("same", 103, {-30, 100, 700, 900})})));
  EXPECT_EQ(agent.request({{"cmd", "place"}})["to"], Json({8, 100}));
  std::vector<Json> sets = agent.effects("set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["el"], "main");
  ASSERT_EQ(agent.request({{"cmd", "key"}, {"name", "tab"}, {"global", true}})["ok"], true);
  double pause = agent.effects("key")[0]["t"].get<double>() - sets[0]["t"].get<double>();
  EXPECT_GE(pause, 0.250 - 1e-6);
  EXPECT_LT(pause, 0.250 + kSlack);
}

TEST(PlaceTest, RefusalsAndARefusedMove) {
  Json refused = axWindow("main", 101, {-10, 100, 900, 700});
  refused["results"] = {{"set AXPosition", -25200}};
  Json sizeless = {{"id", "main"}, {"AXRole", "AXWindow"}, {"AXPosition", {{"point", {0, 0}}}}};
  struct Case {
    const char* what;
    Json scene;
    Json reply;
  };
  const Case cases[] = {
      {"WeChat not running",
       {{"apps", Json::array()}},
       {{"ok", false}, {"error", "wechat_closed"}}},
      {"no window", wechatWith({}), {{"ok", false}, {"error", "no_window"}}},
      {"no frame for the largest", wechatWith({sizeless}), {{"ok", false}, {"error", "no_window"}}},
      {"the move is refused",
       wechatWith({refused}),
       {{"ok", false}, {"moved", false}, {"ax", -25200}, {"to", {8, 100}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Agent(on(c.scene)).request({{"cmd", "place"}}), c.reply);
  }
}

}  // namespace
}  // namespace kemu::testing
