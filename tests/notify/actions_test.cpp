// "open", "close" and "reply" on notifications known by key, and every way the inline reply can
// end, with its timeline read from the effect log in virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "notify/notify_scene.h"

namespace kemu::testing {
namespace {

using notifs::desktopWith;
using notifs::kNc;
using notifs::ReplyBehaviour;
using notifs::replyDesktop;
using notifs::restores;
using notifs::rowsFor;
using notifs::wechatBanner;

Json fail(const std::string& error) {
  return {{"ok", false}, {"error", error}};
}

Json bannerWithActions(const std::string& key, Json actions) {
  Json b = wechatBanner(key, key);
  b["actions"] = std::move(actions);
  return b;
}

// The names of the actions performed on element `el`.
std::vector<std::string> performed(const Agent& agent, const std::string& el) {
  std::vector<std::string> names;
  for (const Json& row : rowsFor(agent, "action", el)) names.push_back(row.at("name"));
  return names;
}

TEST(NotificationActionsTest, ReplyAndCloseActionsChosenByLabel) {
  struct Case {
    std::string name;
    Json actions;
    std::optional<std::string> reply, close;
  };
  const std::string reply = "Name:Reply\nTarget:0x0";
  const std::vector<Case> cases = {
      {"known_labels",
       {"AXPress", reply, "Name:Close\nTarget:0x0"},
       reply,
       "Name:Close\nTarget:0x0"},
      {"three_unknown", {"Name:A", "Name:B", "Name:C"}, "Name:B", "Name:C"},
      {"two_unknown", {"Name:A", "Name:B"}, std::nullopt, "Name:B"},
      {"one_unknown", {"Name:A"}, std::nullopt, std::nullopt},
      {"reply_then_other", {"Name:Reply", "Name:X"}, "Name:Reply", "Name:X"},
      {"other_then_reply", {"Name:X", "Name:Reply"}, "Name:Reply", std::nullopt},
      {"reply_alone", {"Name:Reply"}, "Name:Reply", std::nullopt},
      {"fallback_reply_is_the_close_action",
       {"Name:A", "Name:Close", "Name:C"},
       "Name:Close",
       std::nullopt},
      {"not_custom_never_chosen",
       {"AXPress", "Reply", "Close", "Name:A"},
       std::nullopt,
       std::nullopt},
      {"not_custom_not_counted", {"Reply", "Name:A", "Name:B"}, std::nullopt, "Name:B"},
      {"label_is_the_first_line",
       {"Name:\u56de\u590d\nTarget:0x1\nSelector:(null)", "Name:\u6e05\u9664\nTarget:0x1"},
       "Name:\u56de\u590d\nTarget:0x1\nSelector:(null)",
       "Name:\u6e05\u9664\nTarget:0x1"},
      {"letter_case_counts", {"Name:reply", "Name:close"}, std::nullopt, "Name:close"},
      {"whole_label_counts",
       {"Name:Reply now", "Name:Close all", "Name:Q"},
       "Name:Close all",
       "Name:Q"},
      {"first_action_with_a_label_wins", {"Name:Clear", "Name:Close"}, std::nullopt, "Name:Clear"},
      {"later_table_entries_count",
       {"Name:\u041e\u0447\u0438\u0441\u0442\u0438\u0442\u044c", "Name:Rispondi"},
       "Name:Rispondi",
       "Name:\u041e\u0447\u0438\u0441\u0442\u0438\u0442\u044c"},
      {"empty_label", {"Name:", "Name:Reply"}, "Name:Reply", std::nullopt},
      {"unreadable", {{"error", -25200}}, std::nullopt, std::nullopt},
  };
  std::vector<Json> banners;
  for (const Case& c : cases) banners.push_back(bannerWithActions(c.name, c.actions));
  Agent agent({.scene = desktopWith(banners)});
  for (const Case& c : cases) {
    Json closed = agent.request({{"cmd", "close"}, {"key", c.name}});
    if (c.close) {
      EXPECT_EQ(closed, Json({{"ok", true}, {"ax", 0}})) << c.name;
    } else {
      EXPECT_EQ(closed, fail("no_close")) << c.name;
    }
    // No field ever appears here, so a chosen reply action ends in "no_field".
    Json replied = agent.request({{"cmd", "reply"}, {"key", c.name}, {"text", "x"}});
    EXPECT_EQ(replied, fail(c.reply ? "no_field" : "no_reply")) << c.name;

    std::vector<std::string> expected;
    if (c.close) expected.push_back(*c.close);
    if (c.reply) expected.push_back(*c.reply);
    EXPECT_EQ(performed(agent, c.name), expected) << c.name;
  }
}

TEST(NotificationActionsTest, OpenPressesAndAcceptsTheCodesOfAPressThatWorked) {
  struct Case {
    std::string key;
    std::optional<int> forced;
    bool listed;
    Json reply;
  };
  const std::vector<Case> cases = {
      {"fine", std::nullopt, true, {{"ok", true}, {"ax", 0}}},
      {"failure", -25200, true, {{"ok", true}, {"ax", -25200}}},
      {"cannot_complete", -25204, true, {{"ok", true}, {"ax", -25204}}},
      {"other_code", -25201, true, {{"ok", false}, {"ax", -25201}}},
      {"unsupported", std::nullopt, false, {{"ok", false}, {"ax", -25206}}},
  };
  std::vector<Json> banners;
  for (const Case& c : cases) {
    Json b = bannerWithActions(c.key, c.listed ? Json{"AXPress"} : Json::array());
    if (c.forced) b["results"]["AXPress"] = *c.forced;
    banners.push_back(b);
  }
  Agent agent({.scene = desktopWith(banners)});
  for (const Case& c : cases) {
    EXPECT_EQ(agent.request({{"cmd", "open"}, {"key", c.key}}), c.reply) << c.key;
    EXPECT_EQ(performed(agent, c.key), std::vector<std::string>{"AXPress"}) << c.key;
  }
  for (const char* cmd : {"open", "close", "reply"}) {
    EXPECT_EQ(agent.request({{"cmd", cmd}, {"key", "missing"}}), fail("no_notif")) << cmd;
    EXPECT_EQ(agent.request({{"cmd", cmd}}), fail("no_notif")) << cmd;
  }
  EXPECT_TRUE(restores(agent).empty());
}

TEST(NotificationActionsTest, NotificationGoneSinceTheLastScan) {
  // b2 has no reply field, so replying to it lets 2.5 s of virtual time pass, long enough for
  // b1 to go while the tables still hold it.
  Json s = desktopWith({wechatBanner("b1", "k1"), wechatBanner("b2", "k2")}, {},
                       {scene::at(1.5, {scene::removeOp("b1")})});
  Agent agent({.scene = s});
  agent.request({{"cmd", "watch"}});
  agent.request({{"cmd", "watch"}, {"on", false}});
  agent.request({{"cmd", "reply"}, {"key", "k2"}, {"text", "x"}});
  EXPECT_EQ(agent.request({{"cmd", "close"}, {"key", "k1"}}), fail("no_close"));
  EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "x"}}), fail("no_reply"));
  EXPECT_EQ(agent.request({{"cmd", "open"}, {"key", "k1"}}), Json({{"ok", false}, {"ax", -25202}}));
  EXPECT_TRUE(agent.events().empty());
}

// The reply flow: times of its steps from the effect log.
struct Timeline {
  double action = -1;  // the reply action
  double value = -1;   // the write of the text
  double keyDown = -1;
  double keyUp = -1;
  double button = -1;  // the send button's press
  double restore = -1;
};

Timeline timelineOf(const Agent& agent) {
  Timeline t;
  for (const Json& row : rowsFor(agent, "action", "b1")) {
    if (row.at("name") == "Name:Reply\nTarget:0x0") t.action = row.at("t");
  }
  for (const Json& row : rowsFor(agent, "set", "b1_field")) {
    if (row.at("attr") == "AXValue") t.value = row.at("t");
  }
  for (const Json& row : agent.effects("key")) {
    (row.at("down") == true ? t.keyDown : t.keyUp) = row.at("t");
  }
  for (const Json& row : rowsFor(agent, "action", "b1_send")) t.button = row.at("t");
  auto back = restores(agent);
  if (!back.empty()) t.restore = back.back().at("t");
  return t;
}

constexpr double kSlack = 0.03;

TEST(InlineReplyTest, SentWithReturn) {
  Agent agent({.scene = replyDesktop()});
  agent.request({{"cmd", "watch"}, {"emit_existing", true}});
  ASSERT_EQ(agent.events().size(), 1u);
  EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "on my way"}}),
            Json({{"ok", true}, {"via", "enter"}}));

  std::vector<Json> writes = rowsFor(agent, "set", "b1_field");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].at("attr"), "AXFocused");
  EXPECT_EQ(writes[0].at("value"), true);
  EXPECT_EQ(writes[1].at("attr"), "AXValue");
  EXPECT_EQ(writes[1].at("value"), "on my way");
  std::vector<Json> keys = agent.effects("key");
  ASSERT_EQ(keys.size(), 2u);
  for (const Json& key : keys) {
    EXPECT_EQ(key.at("code"), 36);
    EXPECT_EQ(key.at("flags"), 0);
    EXPECT_EQ(key.at("to"), kNc);
  }
  Timeline t = timelineOf(agent);
  EXPECT_NEAR(t.value - t.action, 0.1, kSlack);  // found at the first poll
  EXPECT_NEAR(t.keyDown - t.value, 0.25, kSlack);
  EXPECT_NEAR(t.keyUp - t.keyDown, 0.03, kSlack);
  EXPECT_NEAR(t.restore - t.keyUp, 0.03 + 0.1, kSlack);  // gone at its first poll
  ASSERT_EQ(restores(agent).size(), 1u);
  EXPECT_EQ(restores(agent)[0].at("value"), true);
  EXPECT_TRUE(performed(agent, "b1_send").empty());

  // The key was forgotten at once: no "gone" follows, and the key is unknown now.
  EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "x"}}), fail("no_notif"));
  EXPECT_FALSE(agent.readLine(1.2));
  EXPECT_EQ(agent.events().size(), 1u);
}

TEST(InlineReplyTest, FieldThatAppearsLateIsFoundAtTheNextPoll) {
  Agent agent({.scene = replyDesktop({.fieldDelay = 0.35})});
  EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "hi"}}),
            Json({{"ok", true}, {"via", "enter"}}));
  Timeline t = timelineOf(agent);
  EXPECT_NEAR(t.value - t.action, 0.4, kSlack);
}

TEST(InlineReplyTest, EndsWithoutSending) {
  struct Case {
    std::string name;
    ReplyBehaviour how;
    std::string text;
    Json reply;
  };
  const std::vector<Case> cases = {
      {"no_field", {.fieldAppears = false}, "hi", fail("no_field")},
      {"refused",
       {.valueResult = -25200},
       "hi",
       {{"ok", false}, {"error", "set_failed"}, {"ax", -25200}}},
      {"rewritten", {.rewriteTo = "hi!"}, "hi", fail("text_mismatch")},
      {"nothing_sends", {.returnSends = false, .buttonSends = false}, "hi", fail("reply_not_sent")},
  };
  for (const Case& c : cases) {
    Agent agent({.scene = replyDesktop(c.how)});
    EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", c.text}}), c.reply)
        << c.name;
    Timeline t = timelineOf(agent);
    ASSERT_EQ(restores(agent).size(), 1u) << c.name;
    if (c.name == "no_field") {
      EXPECT_NEAR(t.restore - t.action, 2.5, kSlack);
      EXPECT_TRUE(rowsFor(agent, "set", "b1_field").empty());
    } else if (c.name == "refused") {
      EXPECT_NEAR(t.restore - t.value, 0, kSlack);
      EXPECT_TRUE(agent.effects("key").empty());
    } else if (c.name == "rewritten") {
      EXPECT_NEAR(t.restore - t.value, 0.25, kSlack);
      EXPECT_TRUE(agent.effects("key").empty());
    } else {
      // Return, 2.5 s for it to work, the button, 2.5 s more.
      EXPECT_NEAR(t.button - t.keyUp, 0.03 + 2.5, kSlack);
      EXPECT_NEAR(t.restore - t.button, 2.5, kSlack);
      EXPECT_EQ(agent.effects("key").size(), 2u);
    }
    // Still on screen, still known.
    EXPECT_EQ(agent.request({{"cmd", "notifs"}}).at("items").size(), 1u) << c.name;
  }
}

TEST(InlineReplyTest, SentWithTheButtonWhenReturnDoesNothing) {
  Agent agent({.scene = replyDesktop({.returnSends = false})});
  agent.request({{"cmd", "watch"}, {"emit_existing", true}});
  EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "hi"}}),
            Json({{"ok", true}, {"via", "button"}}));
  Timeline t = timelineOf(agent);
  EXPECT_NEAR(t.button - t.keyUp, 0.03 + 2.5, kSlack);
  EXPECT_NEAR(t.restore - t.button, 0.1, kSlack);
  EXPECT_FALSE(agent.readLine(1.2));
  EXPECT_EQ(agent.events().size(), 1u);
}

TEST(InlineReplyTest, UnfocusedFieldGoesStraightToTheButton) {
  Agent agent({.scene = replyDesktop({.focusResult = -25200})});
  EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "hi"}}),
            Json({{"ok", true}, {"via", "button"}}));
  Timeline t = timelineOf(agent);
  EXPECT_TRUE(agent.effects("key").empty());
  EXPECT_NEAR(t.button - t.value, 0.25, kSlack);
}

TEST(InlineReplyTest, SendButtonMatchedOnlyByTheReplyActionsExactLabel) {
  struct Case {
    std::string replyAction;
    Json button;
    Json reply;
  };
  const Json viaButton = {{"ok", true}, {"via", "button"}};
  const std::vector<Case> cases = {
      {notifs::kReplyAction, scene::button("Reply"), viaButton},
      {notifs::kReplyAction,
       scene::element("AXButton", {{"AXDescription", "Reply"}, {"actions", {"AXPress"}}}),
       viaButton},
      {notifs::kReplyAction, scene::button("reply"), fail("reply_not_sent")},
      {notifs::kReplyAction, scene::button("Send"), fail("reply_not_sent")},
      {"Name:Antworten\nTarget:0x2", scene::button("Antworten"), viaButton},
      // An empty label matches no button, not even an untitled one.
      {"Name:", scene::button(""), fail("reply_not_sent")},
  };
  for (const Case& c : cases) {
    Agent agent(
        {.scene = replyDesktop(
             {.returnSends = false, .sendButton = c.button, .replyAction = c.replyAction})});
    EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "hi"}}), c.reply)
        << c.replyAction << " " << c.button;
    EXPECT_EQ(restores(agent).size(), 1u);
  }
}

TEST(InlineReplyTest, ReadBackComparesCanonicalEquivalents) {
  struct Case {
    std::string text;
    std::optional<std::string> shown;
    Json reply;
  };
  const std::vector<Case> cases = {
      {"caf\u00e9", "cafe\u0301", {{"ok", true}, {"via", "enter"}}},
      {"cafe\u0301", "caf\u00e9", {{"ok", true}, {"via", "enter"}}},
      {"caf\u00e9", "cafe", fail("text_mismatch")},
      {"Hi", "hi", fail("text_mismatch")},
      {"", std::nullopt, {{"ok", true}, {"via", "enter"}}},
  };
  for (const Case& c : cases) {
    Agent agent({.scene = replyDesktop({.rewriteTo = c.shown})});
    EXPECT_EQ(agent.request({{"cmd", "reply"}, {"key", "k1"}, {"text", c.text}}), c.reply)
        << c.text;
    std::vector<Json> writes = rowsFor(agent, "set", "b1_field");
    ASSERT_FALSE(writes.empty()) << c.text;
    EXPECT_EQ(writes.back().at("value"), c.text);
  }
}

TEST(InlineReplyTest, NoRestoreBeforeTheFrontWasRecordedOrToABlocker) {
  Json noReply = wechatBanner("b1", "k1");
  noReply["actions"] = {"AXPress", "Name:Close\nTarget:0x0"};
  Agent early({.scene = desktopWith({noReply})});
  EXPECT_EQ(early.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "hi"}}), fail("no_reply"));
  EXPECT_TRUE(early.effects("set").empty());

  Json s = replyDesktop();
  s["apps"].push_back(scene::app(77, "com.apple.SecurityAgent", "SecurityAgent"));
  s["focus"] = 77;
  Agent blocked({.scene = s});
  EXPECT_EQ(blocked.request({{"cmd", "reply"}, {"key", "k1"}, {"text", "hi"}}),
            Json({{"ok", true}, {"via", "enter"}}));
  EXPECT_TRUE(restores(blocked, 77).empty());
  EXPECT_TRUE(restores(blocked).empty());
}

}  // namespace
}  // namespace kemu::testing
