// "set", "press" and "focus": the one operation each makes, its code, and paths that fail.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

namespace sc = scene;

Json desktop() {
  Json field =
      sc::withId(sc::element("AXTextField", {{"AXValue", "draft"}, {"AXFocused", false}}), "field");
  Json locked = sc::withId(
      sc::element("AXTextField", {{"AXValue", "x"}, {"results", {{"set AXValue", -25200}}}}),
      "locked");
  Json window = sc::windowElement("main", 101, {100, 60, 900, 700}, "WeChat", {field, locked});
  return sc::desktop({sc::wechat(sc::kWeChatPid, {window}), sc::finder()},
                     {sc::window(101, 501, {100, 60, 900, 700})});
}

struct Case {
  const char* what;
  Json request;
  Json reply;
  Json effect;  // the one effect row's members that matter
};

TEST(ElementActionsTest, EachCommandMakesItsOneOperation) {
  // Paths: [0] the window, [0, 0] its close button, [0, 1] the field, [0, 2] the locked field.
  const std::vector<Case> cases{
      {"press on the application element",
       {{"cmd", "press"}, {"path", Json::array()}},
       {{"ok", false}, {"ax", -25206}},
       {{"fx", "action"}, {"name", "AXPress"}, {"role", "AXApplication"}, {"result", -25206}}},
      {"press with a named action",
       {{"cmd", "press"}, {"path", {0}}, {"action", "AXRaise"}},
       {{"ok", true}, {"ax", 0}},
       {{"fx", "action"}, {"el", "main"}, {"name", "AXRaise"}, {"result", 0}}},
      {"press with an action that is not a string",
       {{"cmd", "press"}, {"path", {0, 0}}, {"action", 5}},
       {{"ok", true}, {"ax", 0}},
       {{"fx", "action"}, {"el", "main_close"}, {"name", "AXPress"}}},
      {"press with an action the element does not offer",
       {{"cmd", "press"}, {"path", {0, 1}}, {"action", "AXShowMenu"}},
       {{"ok", false}, {"ax", -25206}},
       {{"fx", "action"}, {"el", "field"}, {"name", "AXShowMenu"}}},
      {"set a text",
       {{"cmd", "set"}, {"path", {0, 1}}, {"text", "\xe4\xbd\xa0\xe5\xa5\xbd"}},
       {{"ok", true}, {"ax", 0}},
       {{"fx", "set"},
        {"el", "field"},
        {"attr", "AXValue"},
        {"value", "\xe4\xbd\xa0\xe5\xa5\xbd"}}},
      {"set without text clears",
       {{"cmd", "set"}, {"path", {0, 1}}},
       {{"ok", true}, {"ax", 0}},
       {{"fx", "set"}, {"attr", "AXValue"}, {"value", ""}}},
      {"set with a number as text clears",
       {{"cmd", "set"}, {"path", {0, 1}}, {"text", 12}},
       {{"ok", true}, {"ax", 0}},
       {{"fx", "set"}, {"value", ""}}},
      {"set refused by the element",
       {{"cmd", "set"}, {"path", {0, 2}}, {"text", "y"}},
       {{"ok", false}, {"ax", -25200}},
       {{"fx", "set"}, {"el", "locked"}, {"result", -25200}}},
      {"focus",
       {{"cmd", "focus"}, {"path", {0, 1}}},
       {{"ok", true}, {"ax", 0}},
       {{"fx", "set"}, {"el", "field"}, {"attr", "AXFocused"}, {"value", true}}},
      {"focus in another application by bundle",
       {{"cmd", "focus"}, {"bundle", "com.apple.finder"}},
       {{"ok", true}, {"ax", 0}},
       {{"fx", "set"}, {"pid", 300}, {"role", "AXApplication"}, {"attr", "AXFocused"}}},
  };
  for (const Case& c : cases) {
    Agent agent({.scene = desktop()});
    EXPECT_EQ(agent.request(c.request), c.reply) << c.what;
    std::vector<Json> rows;
    for (const Json& row : agent.effects()) {
      if (row["fx"] == "set" || row["fx"] == "action") rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 1u) << c.what;
    for (const auto& [key, value] : c.effect.items()) {
      EXPECT_EQ(rows[0][key], value) << c.what << ": " << key;
    }
  }
}

TEST(ElementActionsTest, TheWriteReallyLands) {
  Agent agent({.scene = desktop()});
  agent.request({{"cmd", "set"}, {"path", {0, 1}}, {"text", "sent"}});
  agent.request({{"cmd", "focus"}, {"path", {0, 1}}});
  Json attrs = agent.request({{"cmd", "attrs"}, {"path", {0, 1}}})["attrs"];
  EXPECT_EQ(attrs["AXValue"], "sent");
  EXPECT_EQ(attrs["AXFocused"], "true");
}

TEST(ElementActionsTest, PathsThatLeadNowhereTouchNothing) {
  Json noElement{{"ok", false}, {"error", "no element"}};
  const std::vector<Json> requests{
      {{"cmd", "press"}, {"path", {-1}}},
      {{"cmd", "press"}, {"path", {0, 99}}},
      {{"cmd", "set"}, {"path", {1}}, {"text", "x"}},
      {{"cmd", "focus"}, {"path", {0, 1, 0}}},
      {{"cmd", "press"}, {"path", {1e30}}},
      {{"cmd", "set"}, {"path", {0, -9223372036854775807LL - 1}}},
      {{"cmd", "focus"}, {"path", {0}}, {"bundle", "com.example.none"}},
  };
  for (const Json& request : requests) {
    Agent agent({.scene = desktop()});
    EXPECT_EQ(agent.request(request), noElement) << request;
    EXPECT_TRUE(agent.effects("set").empty()) << request;
    EXPECT_TRUE(agent.effects("action").empty()) << request;
  }
  Agent closed({.scene = sc::desktop({sc::finder()})});
  EXPECT_EQ(closed.request({{"cmd", "press"}}), noElement);
}

TEST(ElementActionsTest, AnElementThatWentAwayAnswersItsCode) {
  // Closing the window removes its elements: the old path now points past the end.
  Agent agent({.scene = desktop()});
  EXPECT_EQ(agent.request({{"cmd", "press"}, {"path", {0, 0}}}), (Json{{"ok", true}, {"ax", 0}}));
  EXPECT_EQ(agent.request({{"cmd", "set"}, {"path", {0, 1}}}),
            (Json{{"ok", false}, {"error", "no element"}}));
}

TEST(ElementActionsTest, WithoutPermissionThePathFailsToResolve) {
  Json d = desktop();
  d["trusted"] = false;
  Agent agent({.scene = d});
  EXPECT_EQ(agent.request({{"cmd", "press"}, {"path", {0}}}),
            (Json{{"ok", false}, {"error", "no element"}}));
  // The application element itself needs no read: the platform refuses the operation.
  EXPECT_EQ(agent.request({{"cmd", "press"}}), (Json{{"ok", false}, {"ax", -25211}}));
}

}  // namespace
}  // namespace kemu::testing
