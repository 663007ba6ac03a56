// "tree": node objects, depth and node cap, the writes before a dump, failing reads.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

namespace sc = scene;

Json tree(const Json& desktop, Json request = Json::object()) {
  request["cmd"] = "tree";
  Agent agent({.scene = desktop});
  return agent.request(request, 60);
}

TEST(TreeTest, NodeObjectsCarryOnlyWhatTheElementHas) {
  Json window = sc::withFrame(sc::element("AXWindow", {{"AXTitle", "Chats"},
                                                       {"AXSubrole", "AXStandardWindow"},
                                                       {"AXHelp", "the chat list"},
                                                       {"actions", {"AXRaise", "AXShowMenu"}}}),
                              {10.25, 20.05, 100, 50.44});
  Json field = sc::element("AXTextField", {{"AXValue", ""},
                                           {"AXFocused", true},
                                           {"AXDescription", "search"},
                                           {"actions", {"AXShowMenu", "AXScrollToVisible"}}});
  Json zero = sc::element("AXCheckBox", {{"AXValue", 0}, {"AXFocused", 1}});
  Json flag = sc::element("AXCheckBox", {{"AXValue", true}});
  Json ratio = sc::element("AXSlider", {{"AXValue", 0.75}, {"frame", {-0.25, 99.95, 0.05, -0.05}}});
  Json other = sc::element("AXGroup", {{"AXValue", sc::point(1, 2)}, {"AXTitle", 5}});
  Json untitled = sc::element("AXGroup", {{"AXTitle", ""}, {"AXRole", nullptr}});
  Json reply = tree(sc::desktop({sc::wechat(
      sc::kWeChatPid, {sc::withChildren(window, {field, zero, flag, ratio, other, untitled})})}));

  Json expected{
      {"ok", true},
      {"pid", 501},
      {"nodes", 8},
      {"tree",
       {{"p", Json::array()},
        {"r", "AXApplication"},
        {"c",
         {{{"p", {0}},
           {"r", "AXWindow"},
           {"s", "AXStandardWindow"},
           {"t", "Chats"},
           {"h", "the chat list"},
           {"f", {10.3, 20.1, 100.0, 50.4}},
           {"a", {"AXRaise"}},
           {"c",
            {{{"p", {0, 0}}, {"r", "AXTextField"}, {"d", "search"}, {"focus", true}},
             {{"p", {0, 1}}, {"r", "AXCheckBox"}, {"v", 0}},
             {{"p", {0, 2}}, {"r", "AXCheckBox"}, {"v", 1}},
             {{"p", {0, 3}}, {"r", "AXSlider"}, {"v", 0.75}, {"f", {-0.3, 100.0, 0.1, -0.1}}},
             {{"p", {0, 4}}, {"r", "AXGroup"}},
             {{"p", {0, 5}}, {"r", ""}}}}}}}}}};
  EXPECT_EQ(reply, expected) << reply.dump();
}

// The reply is written as it goes rather than built first; its line must still be exactly the
// library's compact text of the same value: keys in order, numbers and escapes as it writes them.
TEST(TreeTest, TheReplyLineIsTheCompactTextOfItsValue) {
  Json cell =
      sc::withFrame(sc::element("AXCell", {{"AXTitle", "tab\tquote\" back\\ \x01 \x7f"},
                                           {"AXValue", "\xe5\xbe\xae\xe4\xbf\xa1 \xf0\x9f\x98\x80"},
                                           {"AXHelp", "h"},
                                           {"AXSubrole", "s"},
                                           {"AXFocused", true},
                                           {"actions", {"AXPress", "AXShowMenu", "AXPick"}}}),
                    {0.05, -1e-7, 1e21, 3});
  Json number = sc::element("AXSlider", {{"AXValue", -0.1}, {"AXDescription", "d"}});
  Json count = sc::element("AXSlider", {{"AXValue", -42}});
  Json row = sc::withChildren(sc::element("AXRow", {{"actions", {"AXRaise"}}}), {cell, number});
  Json bare = sc::withChildren(sc::element("AXGroup"), {row, count, sc::element("AXGroup")});
  Agent agent({.scene = sc::desktop({sc::wechat(sc::kWeChatPid, {bare, row})})});
  agent.sendLine(R"({"cmd":"tree","id":"t"})");
  auto line = agent.readRawLine(60);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, Json::parse(*line).dump());
  EXPECT_EQ(Json::parse(*line)["nodes"], 10);
}

TEST(TreeTest, DepthLimitsTheLevelsAndBadDepthsTakeTheDefault) {
  // A chain of 70 groups below the application: depth d shows d + 1 levels.
  Json chain = sc::element("AXGroup");
  for (int i = 0; i < 69; ++i) chain = sc::withChildren(sc::element("AXGroup"), {chain});
  Json desktop = sc::desktop({sc::wechat(sc::kWeChatPid, {chain})});
  struct Case {
    Json depth;
    int64_t nodes;
  };
  for (const Case& c : std::vector<Case>{{0, 1},
                                         {-5, 1},
                                         {1, 2},
                                         {3, 4},
                                         {3.0, 4},
                                         {2.5, 61},
                                         {"3", 61},
                                         {nullptr, 61},
                                         {1e18, 71},
                                         {1e19, 61},
                                         {-9.3e18, 61}}) {
    Json reply = tree(desktop, {{"depth", c.depth}});
    EXPECT_EQ(reply["nodes"], c.nodes) << c.depth;
    Json node = reply["tree"];
    int64_t levels = 1;
    while (node.contains("c")) {
      node = node["c"][0];
      ++levels;
    }
    EXPECT_EQ(levels, c.nodes) << c.depth;
  }
}

TEST(TreeTest, TheCapIsTestedBeforeANodeIsExpanded) {
  // Root, then A with 19996 leaves: 19998 nodes. B is node 19999 and still expands; its
  // children (20000, 20001) and C (20002) come out without their own children.
  std::vector<Json> leaves(19996, Json{{"AXRole", "AXCell"}});
  Json a = sc::withChildren(sc::element("AXGroup"), leaves);
  Json x = sc::withChildren(sc::element("AXRow"), {sc::element("AXCell")});
  Json b = sc::withChildren(sc::element("AXGroup"), {x, x});
  Json c = sc::withChildren(sc::element("AXGroup"), {sc::element("AXCell")});
  Json reply = tree(sc::desktop({sc::wechat(sc::kWeChatPid, {a, b, c})}));
  EXPECT_EQ(reply["nodes"], 20002);
  const Json& top = reply["tree"]["c"];
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]["c"].size(), 19996u);
  ASSERT_TRUE(top[1].contains("c"));
  EXPECT_EQ(top[1]["c"].size(), 2u);
  EXPECT_FALSE(top[1]["c"][0].contains("c"));
  EXPECT_FALSE(top[1]["c"][1].contains("c"));
  EXPECT_EQ(top[1]["c"][1]["p"], Json({1, 1}));
  EXPECT_FALSE(top[2].contains("c"));
}

TEST(TreeTest, MakesTheTwoWritesOnTheApplicationBeforeTheDump) {
  Agent agent({.scene = sc::desktop({sc::wechat(), sc::finder()})});
  EXPECT_EQ(agent.request({{"cmd", "tree"}, {"bundle", "com.apple.finder"}})["pid"], 300);
  auto sets = agent.effects("set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]["attr"], "AXManualAccessibility");
  EXPECT_EQ(sets[1]["attr"], "AXEnhancedUserInterface");
  for (const Json& row : sets) {
    EXPECT_EQ(row["value"], true);
    EXPECT_EQ(row["pid"], 300);
    EXPECT_EQ(row["role"], "AXApplication");
  }
}

TEST(TreeTest, RefusedWritesDoNotStopTheDump) {
  Json wechat = sc::wechat(sc::kWeChatPid, {sc::element("AXWindow")});
  wechat["ax"]["results"] = {{"set AXManualAccessibility", -25205},
                             {"set AXEnhancedUserInterface", -25200}};
  Json reply = tree(sc::desktop({wechat}));
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["nodes"], 2);
}

TEST(TreeTest, ValuesAreCutToWholeCharacters) {
  std::string flag = "\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3";
  std::string flags;
  for (int i = 0; i < 4001; ++i) flags += flag;
  std::string expected;
  for (int i = 0; i < 4000; ++i) expected += flag;
  Json reply = tree(sc::desktop({sc::wechat(sc::kWeChatPid, {sc::staticText(flags)})}));
  EXPECT_EQ(reply["tree"]["c"][0]["v"], expected);
}

TEST(TreeTest, FailingReadsOnlyLeaveTheirKeysOut) {
  Json broken = sc::element("AXGroup", {{"AXRole", sc::error(-25204)},
                                        {"AXTitle", sc::error(-25202)},
                                        {"AXValue", sc::error(-25212)},
                                        {"AXPosition", sc::point(1, 2)},
                                        {"AXSize", sc::error(-25205)},
                                        {"AXFocused", sc::error(-25204)},
                                        {"actions", sc::error(-25204)},
                                        {"AXChildren", sc::error(-25204)}});
  // A frame made of the wrong kinds of value is no frame either.
  Json mixed = sc::element("AXGroup", {{"AXPosition", sc::size(1, 2)}, {"AXSize", sc::size(3, 4)}});
  Json wrongChildren = sc::element("AXGroup", {{"AXChildren", {"a", "b"}}});
  Json reply = tree(sc::desktop({sc::wechat(sc::kWeChatPid, {broken, mixed, wrongChildren})}));
  EXPECT_EQ(reply["nodes"], 4);
  EXPECT_EQ(reply["tree"]["c"], (Json{{{"p", {0}}, {"r", ""}},
                                      {{"p", {1}}, {"r", "AXGroup"}},
                                      {{"p", {2}}, {"r", "AXGroup"}}}));
}

TEST(TreeTest, WithoutPermissionTheRootStandsAlone) {
  Json desktop = sc::desktop({sc::wechat(sc::kWeChatPid, {sc::element("AXWindow")})});
  desktop["trusted"] = false;
  EXPECT_EQ(
      tree(desktop),
      (Json{
          {"ok", true}, {"pid", 501}, {"nodes", 1}, {"tree", {{"p", Json::array()}, {"r", ""}}}}));
}

TEST(TreeTest, AMissingTargetIsWeChatClosed) {
  Json closed{{"ok", false}, {"error", "wechat_closed"}};
  EXPECT_EQ(tree(sc::desktop({sc::finder()})), closed);
  EXPECT_EQ(tree(sc::desktop({sc::wechat()}), {{"bundle", "com.example.none"}}), closed);
  EXPECT_EQ(tree(sc::desktop({sc::wechat()}), {{"bundle", ""}}), closed);
  // Odd but valid text: a NUL, an emoji, a very long name.
  EXPECT_EQ(
      tree(sc::desktop({sc::wechat()}), {{"bundle", std::string("com.tencent.xinWeChat\0x", 23)}}),
      closed);
  EXPECT_EQ(tree(sc::desktop({sc::wechat()}), {{"bundle", "\xf0\x9f\x98\x80"}}), closed);
  EXPECT_EQ(tree(sc::desktop({sc::wechat()}), {{"bundle", std::string(100000, 'a')}}), closed);
  // A bundle that is not a string is no bundle: WeChat is the target.
  EXPECT_EQ(tree(sc::desktop({sc::wechat()}), {{"bundle", 7}})["pid"], 501);
}

TEST(TreeTest, ADeepTreeDoesNotExhaustTheStack) {
  Json chain = sc::element("AXGroup");
  for (int i = 0; i < 1000; ++i) chain = sc::withChildren(sc::element("AXGroup"), {chain});
  Json reply = tree(sc::desktop({sc::wechat(sc::kWeChatPid, {chain})}), {{"depth", 1e18}});
  EXPECT_EQ(reply["nodes"], 1002);
}

}  // namespace
}  // namespace kemu::testing
