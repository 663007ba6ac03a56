// Which elements of Notification Center's tree count as WeChat notifications, the texts taken
// from them and their keys, read through "notifs".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "notify/notify_scene.h"

namespace kemu::testing {
namespace {

using notifs::desktopWith;
using notifs::wechatBanner;

Json notification(const std::string& key, const std::string& description,
                  const std::string& subrole = "AXNotificationCenterBanner",
                  std::vector<Json> children = {scene::staticText("t")}) {
  Json e = scene::element(
      "AXGroup", {{"AXSubrole", subrole}, {"AXDescription", description}, {"AXIdentifier", key}});
  return scene::withChildren(std::move(e), std::move(children));
}

Json group(std::vector<Json> children) {
  return scene::withChildren(scene::element("AXGroup"), std::move(children));
}

// `banner` nested so that it sits at `depth` (the application element is 0, nc_win 1).
Json atDepth(int depth, Json banner) {
  for (int d = depth; d > 2; --d) banner = group({std::move(banner)});
  return banner;
}

std::vector<std::string> keysOf(const Json& reply) {
  std::vector<std::string> keys;
  for (const Json& item : reply.at("items")) keys.push_back(item.at("key"));
  return keys;
}

TEST(NotificationWalkTest, FindsWeChatNotificationsByDescriptionAndPrunesTheWalk) {
  Json s = desktopWith({
      notification("plain", "WeChat, Alice, hello"),
      notification("work", "WeChatWork, hello"),
      notification("no_separator", "WeChat hello"),
      notification("lower", "wechat, Alice, hello"),
      notification("fullwidth", "\u5fae\u4fe1\uff0cBob\uff0chi"),
      notification("ideographic", "\u5fae\u4fe1\u3001Bob\u3001hi"),
      notification("weixin", "Weixin,x"),
      notification("other_app", "Messages, Bob, hi"),
      // A stack of alerts is walked through and never is an entry itself.
      notification("stack", "WeChat, 2 notifications", "AXNotificationCenterAlertStack",
                   {notification("in_stack", "WeChat, Carol, yo", "AXNotificationCenterAlert")}),
      scene::withChildren(scene::element("AXMenuBar"),
                          {notification("in_menu_bar", "WeChat, Dan, hi")}),
      notification("not_a_notification", "WeChat, Eve, hi", "AXSomethingElse",
                   {notification("under_plain_element", "WeChat, Eve, hi")}),
      // No descent into a notification that matched.
      notification("outer", "WeChat, F, hi", "AXNotificationCenterBanner",
                   {notification("inner", "WeChat, G, hi")}),
      atDepth(14, notification("depth14", "WeChat, H, hi")),
      atDepth(15, notification("depth15", "WeChat, I, hi")),
  });
  Agent agent({.scene = s});
  Json reply = agent.request({{"cmd", "notifs"}});
  ASSERT_EQ(reply.at("ok"), true) << reply;
  EXPECT_THAT(keysOf(reply),
              ::testing::ElementsAre("plain", "fullwidth", "ideographic", "weixin", "in_stack",
                                     "under_plain_element", "outer", "depth14"));
  EXPECT_EQ(agent.events().size(), 0u);
}

TEST(NotificationWalkTest, TitleBodyAndSubtitleFromTheStaticTexts) {
  struct Case {
    std::string name;
    std::vector<Json> children;
    std::string title, body, sub;
  };
  auto texts = [](std::vector<std::string> values) {
    std::vector<Json> out;
    for (const std::string& v : values) out.push_back(scene::staticText(v));
    return out;
  };
  const std::vector<Case> cases = {
      {"stamp_dropped", texts({"Alice", "5m ago", "hello"}), "Alice", "hello", ""},
      {"now_dropped", texts({"Alice", "Group", "now", "hello"}), "Alice", "hello", "Group"},
      {"single", texts({"Alice"}), "Alice", "", ""},
      {"none", {}, "", "", ""},
      {"case_sensitive", texts({"Alice", "Now", "5M ago"}), "Alice", "5M ago", "Now"},
      {"stamp_forms", texts({"Alice", "5 m ago", "2 hours ago", "12d ago", "hi"}), "Alice", "hi",
       ""},
      {"not_whole_text", texts({"Alice", "just now", "now!", "sent 5m ago"}), "Alice",
       "sent 5m ago", "just now"},
      {"not_trimmed", texts({"Alice", " now", "5m ago ", "hi"}), "Alice", "hi", " now"},
      {"empty_texts_stay", texts({"", "", "hello"}), "", "hello", ""},
      {"unicode_digits_and_words",
       texts({"Alice", "\uff15m ago", "3 \u5206\u949f ago", "\u0663\u00a0h ago", "hi"}), "Alice",
       "hi", ""},
      {"two_spaces_are_text", texts({"Alice", "5  m ago", "hi"}), "Alice", "hi", "5  m ago"},
      {"only_text_children",
       {scene::element("AXButton", {{"AXValue", "x"}}), scene::staticText("Alice"),
        scene::element("AXStaticText", {{"AXValue", 5}}),
        scene::element("AXStaticText", {{"AXValue", scene::error(-25200)}}),
        scene::withChildren(scene::element("AXGroup"), {scene::staticText("deep")}),
        scene::staticText("hi")},
       "Alice",
       "hi",
       ""},
      {"middle_lines_unused", texts({"Alice", "a", "b", "c", "d"}), "Alice", "d", "a"},
  };
  std::vector<Json> banners;
  for (const Case& c : cases)
    banners.push_back(notification(c.name, "WeChat, x", "AXNotificationCenterBanner", c.children));
  Agent agent({.scene = desktopWith(banners)});
  Json reply = agent.request({{"cmd", "notifs"}});
  ASSERT_EQ(reply.at("items").size(), cases.size()) << reply;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Json& item = reply.at("items")[i];
    const Case& c = cases[i];
    EXPECT_EQ(item.at("key"), c.name);
    EXPECT_EQ(item.at("title"), c.title) << c.name;
    EXPECT_EQ(item.at("body"), c.body) << c.name;
    EXPECT_EQ(item.at("sub"), c.sub) << c.name;
  }
}

// The time-stamp pattern is ICU's: its "$" also matches before a final line terminator.
TEST(NotificationWalkTest, StampFollowedByFinalLineFeedIsStillAStamp) {
  Agent agent({.scene = desktopWith({wechatBanner("b", "k", {"Alice", "now\n", "hi"})})});
  Json item = agent.request({{"cmd", "notifs"}}).at("items").at(0);
  EXPECT_EQ(item.at("sub"), "");
  EXPECT_EQ(item.at("body"), "hi");
}

TEST(NotificationKeyTest, IdentifierOrElementAndTextHash) {
  const std::regex hashForm(R"(^\d+\|-?\d+$)");
  Json noId = notification("", "WeChat, Alice, hello");
  noId.erase("AXIdentifier");
  Json numberId = notification("", "WeChat, Alice, hello");
  numberId["AXIdentifier"] = 5;
  Json s = desktopWith({notification("abc", "WeChat, Alice, hello"), noId, noId,
                        notification("", "WeChat, Alice, hello"), numberId});
  Agent agent({.scene = s});
  std::vector<std::string> first = keysOf(agent.request({{"cmd", "notifs"}}));
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0], "abc");
  for (size_t i = 1; i < first.size(); ++i) {
    EXPECT_TRUE(std::regex_match(first[i], hashForm)) << first[i];
  }
  // Two elements with the same description are two notifications.
  EXPECT_NE(first[1], first[2]);
  // Stable for the life of the process.
  EXPECT_EQ(keysOf(agent.request({{"cmd", "notifs"}})), first);

  // The text half is seeded per process: another run gives other keys for the same tree.
  Agent other({.scene = s});
  std::vector<std::string> again = keysOf(other.request({{"cmd", "notifs"}}));
  ASSERT_EQ(again.size(), 5u);
  EXPECT_EQ(again[0], "abc");
  EXPECT_NE(again[1], first[1]);
}

TEST(NotificationWalkTest, NothingWithoutNotificationCenterOrPermission) {
  Json withoutNc = scene::desktop({scene::finder(), scene::wechat()});
  Json untrusted = desktopWith({wechatBanner("b", "k")});
  untrusted["trusted"] = false;
  for (const Json& s : {withoutNc, untrusted}) {
    Agent agent({.scene = s});
    EXPECT_EQ(agent.request({{"cmd", "notifs"}}), Json({{"ok", true}, {"items", Json::array()}}));
  }
}

}  // namespace
}  // namespace kemu::testing
