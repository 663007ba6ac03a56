// Rules, the timeline and simulated time on the simulated desktop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::platform::sim::testing {
namespace {

using kemu::testing::InProcess;
namespace scene = kemu::testing::scene;

const Pid kNc = scene::kNotificationCenterPid;

std::vector<std::string> notes(InProcess& sim) {
  std::vector<std::string> out;
  for (const auto& row : sim.effects("note")) out.push_back(row["text"]);
  return out;
}

Json withRules(std::vector<Json> rules) {
  Json s = scene::desktop(
      {scene::notificationCenter({scene::banner("b1", "Alice", "hi")}), scene::wechat()});
  s["rules"] = std::move(rules);
  return s;
}

TEST(SimRules, TriggersFireOnWhatTheyName) {
  Json s = withRules({
      scene::rule({{"action", "AXPress"}, {"el", "b1"}}, {scene::logOp("pressed")}),
      scene::rule({{"set", "AXValue"}, {"el", "b1"}}, {scene::logOp("set")}),
      scene::rule({{"key", 36}, {"to", kNc}}, {scene::logOp("return to nc")}),
      scene::rule({{"key", 36}, {"to", "hid"}}, {scene::logOp("return to hid")}),
      scene::rule({{"key", 53}}, {scene::logOp("escape anywhere")}),
      scene::rule({{"click", {100, 100, 10, 10}}}, {scene::logOp("clicked")}),
      scene::rule({{"activate", 501}}, {scene::logOp("activated")}),
  });
  InProcess sim(s);
  auto& os = sim.os();
  Element banner = sim.at(kNc, {0, 0});
  os.ax.performAction(banner, "AXPress");
  os.ax.performAction(banner, "AXCancel");  // refused: no trigger
  os.ax.setAttribute(banner, "AXValue", AxValue{std::string("v")});
  os.events.postKey(Key::kReturn, true, {}, kNc);
  os.events.postKey(Key::kReturn, false, {}, kNc);  // key-up: no trigger
  os.events.postKey(Key::kReturn, true, {}, std::nullopt);
  os.events.postKey(Key::kEscape, true, {}, 77);
  os.events.postMouse(MouseEventType::kLeftDown, {110, 100}, MouseButton::kLeft, 1);  // outside
  os.events.postMouse(MouseEventType::kRightDown, {105, 105}, MouseButton::kRight, std::nullopt);
  os.events.postMouse(MouseEventType::kLeftDown, {100, 109}, MouseButton::kLeft, 1);
  os.workspace.activate(501, 0);
  EXPECT_EQ(notes(sim), (std::vector<std::string>{"pressed", "set", "return to nc", "return to hid",
                                                  "escape anywhere", "clicked", "activated"}));
}

TEST(SimRules, ConditionsAndOnce) {
  Json s = withRules({
      scene::rule({{"key", 36}, {"if", {{"el", "b1"}, {"AXDescription", "WeChat, Alice, hi"}}}},
                  {scene::logOp("matches")}),
      scene::rule({{"key", 36}, {"if", {{"el", "b1"}, {"AXDescription", "other"}}}},
                  {scene::logOp("never")}),
      scene::rule({{"key", 36}, {"if", {{"el", "not_yet"}, {"AXRole", "AXButton"}}}},
                  {scene::logOp("absent")}),
      scene::rule({{"key", 36}}, {scene::logOp("once")}, true),
  });
  // "not_yet" comes long after the keys.
  s["timeline"] = Json::array(
      {scene::at(1000, {scene::addOp("nc_win", scene::withId(scene::button("B"), "not_yet"))})});
  InProcess sim(s);
  sim.os().events.postKey(Key::kReturn, true, {}, std::nullopt);
  sim.os().events.postKey(Key::kReturn, true, {}, std::nullopt);
  EXPECT_EQ(notes(sim), (std::vector<std::string>{"matches", "once", "matches"}));
}

TEST(SimRules, TheReplyFlowOfABanner) {
  InProcess sim(withRules(scene::replyRules("b1")));
  auto& ax = sim.ax();
  Element banner = sim.at(kNc, {0, 0});
  ASSERT_EQ(ax.performAction(banner, "Name:Reply\nTarget:0x0"), 0);
  Element field = sim.at(kNc, {0, 0, 2});
  EXPECT_EQ(sim.str(field, "AXRole"), "AXTextField");
  EXPECT_EQ(sim.str(sim.at(kNc, {0, 0, 3}), "AXTitle"), "Reply");
  // Return while the field lacks the focus changes nothing.
  sim.os().events.postKey(Key::kReturn, true, {}, kNc);
  EXPECT_TRUE(ax.copyAttribute(banner, "AXRole").ok());
  ASSERT_EQ(ax.setAttribute(field, "AXFocused", AxValue{true}), 0);
  ASSERT_EQ(ax.setAttribute(field, "AXValue", AxValue{std::string("ok")}), 0);
  EXPECT_EQ(sim.str(field, "AXValue"), "ok");
  sim.os().events.postKey(Key::kReturn, true, {}, kNc);
  EXPECT_EQ(ax.copyAttribute(banner, "AXRole").error, ax::kInvalidElement);
  EXPECT_EQ(ax.copyAttribute(field, "AXRole").error, ax::kInvalidElement);
}

TEST(SimRules, OpsChangeTheDesktop) {
  Json win = scene::window(9, 501, {1, 2, 3, 4});
  Json s = withRules({scene::rule(
      {{"key", 0}},
      {scene::addOp("nc_win", scene::withId(scene::element("AXGroup"), "g")),
       Json{{"op", "add"}, {"parent", "nc_win"}, {"el", scene::element("AXImage")}, {"index", 0}},
       scene::attrOp("b1", "AXDescription", "changed"), Json{{"op", "window"}, {"set", win}},
       Json{{"op", "pasteboard"}, {"set", {{"text", "put"}}}},
       Json{{"op", "front"}, {"pid", 501}}})});
  s["windows"] = {scene::window(8, 501, {0, 0, 1, 1}), scene::window(9, 90, {0, 0, 1, 1})};
  InProcess sim(s);
  sim.os().events.postKey(Key::kA, true, {}, std::nullopt);
  EXPECT_EQ(sim.str(sim.at(kNc, {0, 0}), "AXRole"), "AXImage");
  EXPECT_EQ(sim.str(sim.at(kNc, {0, 2}), "AXRole"), "AXGroup");
  EXPECT_EQ(sim.str(sim.at(kNc, {0, 1}), "AXDescription"), "changed");
  auto list = sim.os().windows.onScreenWindows();
  ASSERT_EQ(list.size(), 2u);
  // The replaced window came to the front, then the front op moved WeChat's windows there.
  EXPECT_EQ(list[0].number, 9u);
  EXPECT_EQ(list[0].ownerPid, 501);
  EXPECT_EQ(sim.os().pasteboard.text(), "put");
  EXPECT_EQ(sim.os().pasteboard.changeCount(), 1);

  Json removal = withRules({scene::rule({{"key", 8}}, {Json{{"op", "window_remove"}, {"number", 8}},
                                                       Json{{"op", "hide"}, {"pid", 501}}})});
  removal["windows"] = {scene::window(8, 90, {0, 0, 1, 1}), scene::window(7, 501, {0, 0, 1, 1})};
  InProcess other(removal);
  other.os().events.postKey(Key::kC, true, {}, std::nullopt);
  EXPECT_TRUE(other.os().windows.onScreenWindows().empty());
}

TEST(SimTimeline, EntriesAndDelayedOpsTakeEffectOnTime) {
  Json s = withRules({scene::rule({{"key", 0}}, {scene::after(scene::logOp("later"), 0.5)})});
  s["timeline"] = {scene::at(2.0, {scene::logOp("two"), scene::after(scene::logOp("three"), 1.0)}),
                   scene::at(1.0, {scene::removeOp("b1")})};
  InProcess sim(s);
  auto& os = sim.os();
  Element banner = sim.at(kNc, {0, 0});
  os.clock.sleep(0.9);
  EXPECT_TRUE(os.ax.copyAttribute(banner, "AXRole").ok());
  os.clock.sleep(0.2);
  EXPECT_EQ(os.ax.copyAttribute(banner, "AXRole").error, ax::kInvalidElement);
  os.events.postKey(Key::kA, true, {}, std::nullopt);
  os.clock.sleep(2.0);
  auto rows = sim.effects("note");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["text"], "later");
  EXPECT_NEAR(rows[0]["t"].get<double>(), 1.6, 0.05);
  EXPECT_EQ(rows[1]["text"], "two");
  EXPECT_NEAR(rows[1]["t"].get<double>(), 2.0, 0.05);
  EXPECT_EQ(rows[2]["text"], "three");
  EXPECT_NEAR(rows[2]["t"].get<double>(), 3.0, 0.05);
}

TEST(SimClock, VirtualSleepsAndWaitsSkipTime) {
  Json s = scene::desktop({}, {scene::window(1, 1, {0, 0, 10, 10})});
  s["windows"][0]["capture_delay"] = 0.3;
  InProcess sim(s);
  auto& clock = sim.os().clock;
  auto wall = std::chrono::steady_clock::now();
  double t0 = clock.now();
  clock.sleep(10.0);
  EXPECT_NEAR(clock.now() - t0, 10.0, 0.05);

  // A wait ends at the completion when that comes first...
  auto early = clock.makeSignal();
  double t1 = clock.now();
  sim.os().capture.captureWindow(1, 10, 10, [early](ImagePtr) { early->signal(); });
  EXPECT_TRUE(early->wait(5.0));
  EXPECT_NEAR(clock.now() - t1, 0.3, 0.05);

  // ...and otherwise at its deadline, the completion arriving later.
  auto late = clock.makeSignal();
  double t2 = clock.now();
  sim.os().capture.captureWindow(1, 10, 10, [late](ImagePtr) { late->signal(); });
  EXPECT_FALSE(late->wait(0.1));
  EXPECT_NEAR(clock.now() - t2, 0.1, 0.05);
  clock.sleep(0.5);
  EXPECT_TRUE(late->wait(0));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), 2.0);
}

TEST(SimClock, RealTimeFollowsTheWallClock) {
  Json s = scene::desktop({}, {scene::window(1, 1, {0, 0, 10, 10})});
  s["windows"][0]["capture_delay"] = 0.05;
  s["timeline"] = Json::array({scene::at(0.05, {scene::logOp("tick")})});
  InProcess sim(s, {.virtualClock = false});
  auto& clock = sim.os().clock;
  auto done = clock.makeSignal();
  sim.os().capture.captureWindow(1, 10, 10, [done](ImagePtr) { done->signal(); });
  EXPECT_TRUE(done->wait(5.0));
  // Timeline entries happen on their own, without a call to see them.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sim.effects("note").size(), 1u);
  double t = clock.now();
  clock.sleep(0.05);
  EXPECT_GE(clock.now() - t, 0.05);
}

}  // namespace
}  // namespace kemu::platform::sim::testing
