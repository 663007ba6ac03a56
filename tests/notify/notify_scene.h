// Scenes for the notification tests: Notification Center with WeChat banners, and a banner whose
// inline reply behaves as configured (the field, the value it takes, Return, the send button).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing::notifs {

inline constexpr int64_t kNc = scene::kNotificationCenterPid;
inline constexpr int64_t kFront = scene::kFinderPid;

// A WeChat banner with a fixed key (its AXIdentifier) and the given static texts.
inline Json wechatBanner(const std::string& id, const std::string& key,
                         std::vector<std::string> texts = {"Alice", "hello"},
                         const std::string& subrole = "AXNotificationCenterBanner") {
  std::vector<Json> children;
  for (const std::string& text : texts) children.push_back(scene::staticText(text));
  Json b = scene::withId(
      scene::element(
          "AXGroup",
          {{"AXSubrole", subrole},
           {"AXDescription", "WeChat, Alice, hello"},
           {"AXIdentifier", key},
           {"actions", {"AXPress", "Name:Reply\nTarget:0x0", "Name:Close\nTarget:0x0"}}}),
      id);
  return scene::withChildren(scene::withFrame(std::move(b), {1090, 40, 340, 72}),
                             std::move(children));
}

// Finder in front, WeChat running, Notification Center holding `banners`.
inline Json desktopWith(std::vector<Json> banners, std::vector<Json> rules = {},
                        std::vector<Json> timeline = {}) {
  Json s = scene::desktop({scene::finder(), scene::wechat(), scene::notificationCenter(banners)});
  s["focus"] = kFront;
  s["rules"] = std::move(rules);
  s["timeline"] = std::move(timeline);
  return s;
}

inline const std::string kReplyAction = "Name:Reply\nTarget:0x0";

// How banner "b1" (key "k1") answers the inline reply.
struct ReplyBehaviour {
  bool fieldAppears = true;
  double fieldDelay = 0;                 // seconds after the reply action
  std::optional<int> valueResult;        // forced answer to writing the field's value
  std::optional<int> focusResult;        // forced answer to focusing the field
  std::optional<std::string> rewriteTo;  // what the field shows once a value was written
  bool returnSends = true;               // Return with the focused field removes the banner
  bool buttonSends = true;               // pressing the send button removes the banner
  Json sendButton = scene::button("Reply");
  // Another name for the reply action, chosen as the second of three custom actions.
  std::string replyAction = kReplyAction;
};

inline Json replyDesktop(const ReplyBehaviour& how = {}, std::vector<Json> moreBanners = {}) {
  Json field = scene::withId(scene::element("AXTextField", {{"AXValue", ""}, {"AXFocused", false}}),
                             "b1_field");
  if (how.valueResult) field["results"]["set AXValue"] = *how.valueResult;
  if (how.focusResult) field["results"]["set AXFocused"] = *how.focusResult;
  Json send = scene::withId(how.sendButton, "b1_send");

  std::vector<Json> reveal{
      scene::addOp("b1", scene::withChildren(scene::element("AXGroup"), {field, send}))};
  if (how.fieldDelay > 0) reveal[0] = scene::after(reveal[0], how.fieldDelay);
  std::vector<Json> rules;
  if (how.fieldAppears) {
    rules.push_back(scene::rule({{"action", how.replyAction}, {"el", "b1"}}, reveal, true));
  }
  if (how.rewriteTo) {
    rules.push_back(scene::rule({{"set", "AXValue"}, {"el", "b1_field"}},
                                {scene::attrOp("b1_field", "AXValue", *how.rewriteTo)}));
  }
  // Without the field there is no field or send button for the sending rules to name.
  if (how.returnSends && how.fieldAppears) {
    rules.push_back(
        scene::rule({{"key", 36}, {"to", kNc}, {"if", {{"el", "b1_field"}, {"AXFocused", true}}}},
                    {scene::removeOp("b1")}, true));
  }
  if (how.buttonSends && how.fieldAppears) {
    rules.push_back(
        scene::rule({{"action", "AXPress"}, {"el", "b1_send"}}, {scene::removeOp("b1")}, true));
  }
  Json b1 = wechatBanner("b1", "k1");
  if (how.replyAction != kReplyAction) {
    b1["actions"] = {"AXPress", "Name:Other", how.replyAction, "Name:Close\nTarget:0x0"};
  }
  moreBanners.insert(moreBanners.begin(), b1);
  return desktopWith(std::move(moreBanners), std::move(rules));
}

// The effect-log rows of one kind that concern element `el`.
inline std::vector<Json> rowsFor(const Agent& agent, const std::string& kind,
                                 const std::string& el) {
  std::vector<Json> out;
  for (const Json& row : agent.effects(kind)) {
    if (row.value("el", Json()) == el) out.push_back(row);
  }
  return out;
}

// The writes that gave the foreground back to `pid`.
inline std::vector<Json> restores(const Agent& agent, int64_t pid = kFront) {
  std::vector<Json> out;
  for (const Json& row : agent.effects("set")) {
    if (row.value("attr", "") == "AXFrontmost" && row.value("pid", Json()) == pid) {
      out.push_back(row);
    }
  }
  return out;
}

}  // namespace kemu::testing::notifs
