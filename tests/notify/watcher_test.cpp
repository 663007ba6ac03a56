// The watch and its "notif"/"gone" events (timer-driven, on the wall clock), and the "notifs"
// listing with its debug view.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "notify/notify_scene.h"

namespace kemu::testing {
namespace {

using notifs::desktopWith;
using notifs::wechatBanner;

Json notifEvent(const std::string& key, const std::string& title, const std::string& body,
                const std::string& sub = "", bool persistent = false) {
  return {{"ev", "notif"}, {"key", key}, {"title", title},
          {"body", body},  {"sub", sub}, {"persistent", persistent}};
}
Json goneEvent(const std::string& key) {
  return {{"ev", "gone"}, {"key", key}};
}

Json addBanner(double t, Json banner) {
  return scene::at(t, {scene::addOp("nc_win", std::move(banner))});
}
Json removeBanner(double t, const std::string& id) {
  return scene::at(t, {scene::removeOp(id)});
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

TEST(WatchTest, RecordsWhatIsOnScreenThenReportsEachChangeOnce) {
  Json s = desktopWith(
      {wechatBanner("b1", "k1")}, {},
      {addBanner(1.2, wechatBanner("b2", "k2", {"Bob", "yo"})), removeBanner(2.0, "b1")});
  Agent agent({.scene = s});
  EXPECT_EQ(agent.request({{"cmd", "watch"}}), Json({{"ok", true}}));
  EXPECT_TRUE(agent.events().empty());
  auto events = agent.waitEvents(2, 6);
  // A notification on screen at the first scan goes "gone" without ever having been reported.
  EXPECT_THAT(events, ::testing::ElementsAre(notifEvent("k2", "Bob", "yo"), goneEvent("k1")));
  // Later scans see the same screen: nothing more.
  pause(1.0);
  EXPECT_EQ(agent.events().size(), 2u);
}

TEST(WatchTest, EmitExistingReportsEveryWeChatNotificationBeforeTheReply) {
  Json other = scene::banner("m1", "Bob", "hi");
  other["AXDescription"] = "Messages, Bob, hi";
  Json s = desktopWith(
      {wechatBanner("b1", "k1"), other,
       wechatBanner("a1", "k2", {"Carol", "Team", "now", "see you"}, "AXNotificationCenterAlert")});
  Agent agent({.scene = s});
  EXPECT_EQ(agent.request({{"cmd", "watch"}, {"emit_existing", true}}), Json({{"ok", true}}));
  EXPECT_THAT(agent.events(),
              ::testing::ElementsAre(notifEvent("k1", "Alice", "hello"),
                                     notifEvent("k2", "Carol", "see you", "Team", true)));
}

TEST(WatchTest, OneShotWritesTheEventsBeforeItsReply) {
  Finished run = runOneShot(R"({"cmd":"watch","emit_existing":true,"id":1})",
                            {.scene = desktopWith({wechatBanner("b1", "k1")})});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.lines(),
              ::testing::ElementsAre(notifEvent("k1", "Alice", "hello"), Json({{"ok", true}})));
}

TEST(WatchTest, OffStopsTheScansAndKeepsTheTables) {
  Json s = desktopWith({wechatBanner("b1", "k1")}, {},
                       {removeBanner(0.6, "b1"), addBanner(0.6, wechatBanner("b2", "k2"))});
  Agent agent({.scene = s});
  agent.request({{"cmd", "watch"}});
  EXPECT_EQ(agent.request({{"cmd", "watch"}, {"on", false}}), Json({{"ok", true}}));
  // Timer ticks while the watch is off write nothing, though the screen changed.
  pause(1.8);
  EXPECT_FALSE(agent.readLine(0.2));
  // Switched on again: the first scan reports what vanished meanwhile, not what arrived.
  EXPECT_EQ(agent.request({{"cmd", "watch"}, {"on", true}}), Json({{"ok", true}}));
  EXPECT_THAT(agent.events(), ::testing::ElementsAre(goneEvent("k1")));
  pause(1.0);
  EXPECT_EQ(agent.events().size(), 1u);
}

TEST(WatchTest, ScanOfAnUnknownKeyRecordsSilentlyUntilTheFirstScanIsOver) {
  Json s = desktopWith({wechatBanner("b1", "k1")}, {},
                       {addBanner(0.3, wechatBanner("b2", "k2", {"Bob", "yo"}))});
  Agent agent({.scene = s});
  EXPECT_EQ(agent.request({{"cmd", "open"}, {"key", "nope"}}),
            Json({{"ok", false}, {"error", "no_notif"}}));
  EXPECT_TRUE(agent.events().empty());
  pause(0.5);
  agent.request({{"cmd", "close"}, {"key", "nope"}});
  EXPECT_THAT(agent.events(), ::testing::ElementsAre(notifEvent("k2", "Bob", "yo")));
}

TEST(WatchTest, NotificationThatComesBackIsReportedAgain) {
  Json s = desktopWith({wechatBanner("b1", "k1")}, {},
                       {removeBanner(1.2, "b1"), addBanner(2.0, wechatBanner("b1again", "k1"))});
  Agent agent({.scene = s});
  agent.request({{"cmd", "watch"}, {"emit_existing", true}});
  auto events = agent.waitEvents(3, 6);
  EXPECT_THAT(events, ::testing::ElementsAre(notifEvent("k1", "Alice", "hello"), goneEvent("k1"),
                                             notifEvent("k1", "Alice", "hello")));
}

TEST(NotifsTest, ListsWithoutTouchingTheWatch) {
  Json s = desktopWith({wechatBanner("b1", "k1", {"Alice", "Group", "hi"}),
                        wechatBanner("a1", "k2", {"Bob", "yo"}, "AXNotificationCenterAlert")});
  Agent agent({.scene = s});
  Json reply = agent.request({{"cmd", "notifs"}});
  EXPECT_EQ(reply, Json({{"ok", true},
                         {"items",
                          {{{"key", "k1"},
                            {"title", "Alice"},
                            {"body", "hi"},
                            {"sub", "Group"},
                            {"persistent", false}},
                           {{"key", "k2"},
                            {"title", "Bob"},
                            {"body", "yo"},
                            {"sub", ""},
                            {"persistent", true}}}}}));
  // The listing reported nothing, so the watch still reports both as already there.
  agent.request({{"cmd", "watch"}, {"emit_existing", true}});
  EXPECT_EQ(agent.events().size(), 2u);
}

TEST(NotifsTest, DebugShowsAttributesAndChildTexts) {
  Json b = wechatBanner("b1", "k1");
  b["AXHelp"] = std::string(150, 'a') + std::string(100, 'b');
  b["AXWindow"] = scene::ref("nc_win");
  b["AXTopLevelUIElement"] = scene::ref("nc_win");
  b["AXBroken"] = scene::error(-25200);
  b["AXNothing"] = nullptr;
  b["AXEmpty"] = "";
  b["AXCount"] = 3;
  b["children"] = {
      scene::staticText("hi"),
      scene::element("AXButton", {{"AXRole", scene::error(-25205)}, {"AXTitle", "OK"}}),
      scene::element("AXButton", {{"AXValue", 1}, {"AXTitle", "Send"}}),
      scene::element("AXTextField", {{"AXValue", ""}, {"AXTitle", "unused"}}),
      scene::element("AXImage"),
  };
  Agent agent({.scene = desktopWith({b})});
  Json item = agent.request({{"cmd", "notifs"}, {"debug", true}}).at("items").at(0);
  const Json& attrs = item.at("attrs");
  EXPECT_EQ(attrs.at("AXHelp"), std::string(150, 'a') + std::string(50, 'b'));
  EXPECT_EQ(attrs.at("AXDescription"), "WeChat, Alice, hello");
  EXPECT_EQ(attrs.at("AXIdentifier"), "k1");
  EXPECT_EQ(attrs.at("AXEmpty"), "");
  EXPECT_EQ(attrs.at("AXCount"), "3");
  EXPECT_TRUE(attrs.contains("AXPosition"));
  EXPECT_TRUE(attrs.contains("AXSize"));
  for (const char* left :
       {"AXChildren", "AXParent", "AXWindow", "AXTopLevelUIElement", "AXBroken", "AXNothing"}) {
    EXPECT_FALSE(attrs.contains(left)) << left;
  }
  EXPECT_EQ(item.at("texts"),
            Json({"AXStaticText=hi", "=OK", "AXButton=Send", "AXTextField=", "AXImage="}));
}

TEST(NotifsTest, DebugCutsByCharactersNotBytes) {
  Json b = wechatBanner("b1", "k1");
  std::string longText;
  for (int i = 0; i < 250; ++i) longText += "\u5fae";
  b["AXHelp"] = longText;
  Agent agent({.scene = desktopWith({b})});
  Json item = agent.request({{"cmd", "notifs"}, {"debug", true}}).at("items").at(0);
  EXPECT_EQ(item.at("attrs").at("AXHelp"), longText.substr(0, 200 * 3));
}

}  // namespace
}  // namespace kemu::testing
