// "capture", "screen_ok" and "screen_ask" end to end on the simulated desktop: which window is
// taken, at what pixel size, on which system, and what happens when the screenshot is slow.
#include <gtest/gtest.h>

#include "platform/imaging/imaging.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

using scene::Box;
using scene::kWeChatPid;

Json wechatWindow(int64_t number, Box bounds, std::vector<int> rgb = {240, 240, 240}) {
  Json w = scene::window(number, kWeChatPid, bounds, "WeChat", "WeChat");
  w["image"] = {{"fill", rgb}};
  return w;
}

Json withWindows(std::vector<Json> windows) {
  return scene::desktop({scene::wechat()}, std::move(windows));
}

// The capture rows of the effect log.
std::vector<Json> captures(const Agent& agent) {
  return agent.effects("capture");
}

// Virtual time after the last request: a clearing of the pasteboard leaves a timed row.
double timeNow(Agent& agent) {
  agent.request({{"cmd", "clip_clear"}});
  return agent.effects("pasteboard").back()["t"].get<double>();
}

TEST(CaptureTest, TakesTheLargestLayerZeroWeChatWindowFrontMostAmongEquals) {
  Json other = scene::window(300, scene::kFinderPid, {0, 0, 1400, 880}, "Finder", "Finder");
  Json noHeight = wechatWindow(106, {0, 0, 5000, 0});
  noHeight["kCGWindowBounds"].erase("Height");
  Json stringBounds = wechatWindow(107, {0, 0, 1000, 800});
  stringBounds["kCGWindowBounds"]["Width"] = "1000";
  struct Case {
    const char* name;
    std::vector<Json> windows;
    std::optional<int64_t> chosen;
  } cases[] = {
      {"equal sizes",
       {wechatWindow(101, {0, 0, 800, 600}), wechatWindow(102, {50, 50, 800, 600})},
       101},
      {"larger behind",
       {wechatWindow(101, {0, 0, 400, 300}), wechatWindow(102, {0, 0, 800, 600})},
       102},
      {"other layers and apps ignored",
       {wechatWindow(101, {0, 0, 300, 200}),
        scene::window(103, kWeChatPid, {0, 0, 1200, 800}, "", "", 3), other},
       101},
      {"missing height counts as empty", {noHeight, wechatWindow(102, {0, 0, 10, 10})}, 102},
      {"bounds not all numbers count as empty",
       {stringBounds, wechatWindow(102, {0, 0, 10, 10})},
       102},
      {"only other layers",
       {scene::window(103, kWeChatPid, {0, 0, 1200, 800}, "", "", 1)},
       std::nullopt},
      {"unreadable bounds of the best", {stringBounds}, std::nullopt},
  };
  for (const Case& c : cases) {
    Agent agent({.scene = withWindows(c.windows)});
    Json reply = agent.request({{"cmd", "capture"}});
    auto rows = captures(agent);
    if (!c.chosen) {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "no_capture"}})) << c.name;
      EXPECT_TRUE(rows.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0]["window"], *c.chosen) << c.name;
    EXPECT_EQ(reply["ok"], true) << c.name;
  }

  // Chosen when it is the only one: its height is 0, and so is the capture's.
  Agent agent({.scene = withWindows({noHeight})});
  EXPECT_EQ(agent.request({{"cmd", "capture"}})["error"], "no_capture");
  ASSERT_EQ(captures(agent).size(), 1u);
  EXPECT_EQ(captures(agent)[0]["h"], 0);
}

TEST(CaptureTest, NoWeChatMeansNoCapture) {
  Agent agent({.scene = scene::desktop({scene::finder()},
                                       {scene::window(101, scene::kFinderPid, {0, 0, 800, 600})})});
  EXPECT_EQ(agent.request({{"cmd", "capture"}}), (Json{{"ok", false}, {"error", "no_capture"}}));
}

TEST(CaptureTest, PixelSizeIsBoundsTimesMainScreenScaleTruncated) {
  struct Case {
    Json screens;
    Box bounds;
    int64_t w, h;
  } cases[] = {
      {Json::array({{{"frame", {0, 0, 1440, 900}}, {"scale", 2.0}}}),
       {10, 20, 800.5, 600.25},
       1601,
       1200},
      {Json::array(), {10, 20, 300.7, 200.2}, 601, 400},
      {Json::array({{{"frame", {0, 0, 1440, 900}}, {"scale", 1.5}},
                    {{"frame", {1440, 0, 800, 600}}, {"scale", 3.0}}}),
       {0, 0, 101, 33},
       151,
       49},
  };
  auto imaging = platform::makeImaging();
  for (const Case& c : cases) {
    Json s = withWindows({wechatWindow(101, c.bounds, {10, 120, 230})});
    s["screens"] = c.screens;
    Agent agent({.scene = s});
    Json reply = agent.request({{"cmd", "capture"}});
    ASSERT_EQ(reply["ok"], true) << c.w;
    EXPECT_EQ(reply["frame"], (Json{c.bounds.x, c.bounds.y, c.bounds.w, c.bounds.h}));
    EXPECT_EQ(reply["pw"], c.w);
    EXPECT_EQ(reply["ph"], c.h);
    EXPECT_EQ(captures(agent)[0]["w"], c.w);
    EXPECT_EQ(captures(agent)[0]["h"], c.h);
    platform::ImagePtr png = imaging->decode(fromBase64(reply["png"]));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, c.w);
    EXPECT_EQ(png->height, c.h);
    EXPECT_EQ(std::vector<uint8_t>(png->rgba.begin(), png->rgba.begin() + 4),
              (std::vector<uint8_t>{10, 120, 230, 255}));
  }
}

TEST(CaptureTest, SizesBeyondSixtyFourBitsAreRefusedBeforeAsking) {
  Agent agent({.scene = withWindows({wechatWindow(101, {0, 0, 1e300, 600})})});
  EXPECT_EQ(agent.request({{"cmd", "capture"}})["error"], "no_capture");
  EXPECT_TRUE(captures(agent).empty());
}

TEST(CaptureTest, FailuresAnswerAtOnceWithoutWaitingOutTheDeadline) {
  Json unshareable = wechatWindow(101, {0, 0, 800, 600});
  unshareable["shareable"] = false;
  Json noImage = wechatWindow(101, {0, 0, 800, 600});
  noImage.erase("image");
  Json noContent = withWindows({wechatWindow(101, {0, 0, 800, 600})});
  noContent["shareable"] = {{"deliver", false}, {"error", "declined"}, {"delay", 0.01}};
  for (const Json& s : {noContent, withWindows({unshareable}), withWindows({noImage})}) {
    Agent agent({.scene = s});
    EXPECT_EQ(agent.request({{"cmd", "capture"}})["error"], "no_capture");
    EXPECT_LT(timeNow(agent), 1.0);
  }
}

TEST(CaptureTest, ASlowScreenshotTimesOutAndNeverReachesALaterCapture) {
  // The first window's screenshot (red, 1600 × 1200) completes at 6 s, a second after its
  // capture gave up, while the next capture waits for a window whose screenshot never comes:
  // that one must time out too rather than take the stray image. A third capture, of a blue
  // window, gets its own image.
  Json slow = wechatWindow(101, {0, 0, 800, 600}, {255, 0, 0});
  slow["capture_delay"] = 6.0;
  Json silent = wechatWindow(102, {0, 0, 500, 300}, {0, 255, 0});
  silent["capture_delay"] = nullptr;
  Json blue = wechatWindow(103, {0, 0, 400, 300}, {0, 0, 255});
  Json s = withWindows({slow});
  s["timeline"] = {scene::at(1.0, {{{"op", "window_remove"}, {"number", 101}},
                                   {{"op", "window"}, {"set", silent}}}),
                   scene::at(7.0, {{{"op", "window_remove"}, {"number", 102}},
                                    {{"op", "window"}, {"set", blue}}})};
  Agent agent({.scene = s});
  const Json noCapture = {{"ok", false}, {"error", "no_capture"}};
  EXPECT_EQ(agent.request({{"cmd", "capture"}}), noCapture);
  EXPECT_NEAR(timeNow(agent), 5.0, 0.5);
  EXPECT_EQ(agent.request({{"cmd", "capture"}}), noCapture);
  EXPECT_NEAR(timeNow(agent), 10.0, 0.5);

  Json reply = agent.request({{"cmd", "capture"}});
  ASSERT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["pw"], 800);
  EXPECT_EQ(reply["ph"], 600);
  auto image = platform::makeImaging()->decode(fromBase64(reply["png"]));
  ASSERT_TRUE(image);
  EXPECT_EQ(std::vector<uint8_t>(image->rgba.begin(), image->rgba.begin() + 4),
            (std::vector<uint8_t>{0, 0, 255, 255}));
  ASSERT_EQ(captures(agent).size(), 3u);
}

TEST(CaptureTest, OlderSystemsRefuseAWindowTooLargeToHavePixels) {
  for (double width : {1e300, 1e6}) {
    Json s = withWindows({wechatWindow(101, {0, 0, width, 480})});
    s["os"] = "13.5";
    Agent agent({.scene = s});
    EXPECT_EQ(agent.request({{"cmd", "capture"}})["error"], "no_capture") << width;
  }
}

TEST(CaptureTest, OlderSystemsUseTheWindowImageAtItsOwnSize) {
  Json s = withWindows({wechatWindow(101, {0, 0, 640.5, 480})});
  s["os"] = "13.5";
  s["shareable"] = {{"deliver", false}, {"delay", nullptr}};
  Agent agent({.scene = s});
  Json reply = agent.request({{"cmd", "capture"}});
  ASSERT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["pw"], 1281);
  EXPECT_EQ(reply["ph"], 960);
  EXPECT_EQ(captures(agent)[0]["w"], 1281);
}

TEST(CaptureTest, ScreenPermissionCommandsReportTheSystemsAnswers) {
  for (bool granted : {true, false}) {
    Json s = scene::desktop();
    s["screen"] = {{"granted", granted}, {"ask", !granted}};
    Agent agent({.scene = s});
    EXPECT_EQ(agent.request({{"cmd", "screen_ok"}}), (Json{{"ok", true}, {"granted", granted}}));
    EXPECT_TRUE(agent.effects("screen_ask").empty());
    EXPECT_EQ(agent.request({{"cmd", "screen_ask"}}), (Json{{"ok", true}, {"granted", !granted}}));
    EXPECT_EQ(agent.effects("screen_ask").size(), 1u);
  }
}

}  // namespace
}  // namespace kemu::testing
