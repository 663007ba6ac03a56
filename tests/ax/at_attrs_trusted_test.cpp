// "at" (the chain under a point) and "attrs" (one element's attributes as text).
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

namespace sc = scene;

Json ask(const Json& desktop, const Json& request) {
  Agent agent({.scene = desktop});
  return agent.request(request);
}

// A window holding a group holding a button, each with its own frame.
Json nested() {
  Json button =
      sc::withFrame(sc::element("AXButton", {{"AXTitle", "Send"}, {"AXValue", 3}, {"id", "send"}}),
                    {200.25, 300, 80.5, 30});
  Json group = sc::withChildren(
      sc::withFrame(sc::element("AXGroup", {{"AXDescription", "composer"}}), {150, 250, 400, 200}),
      {sc::staticText("hello"), button});
  Json window = sc::withChildren(
      sc::withFrame(sc::element("AXWindow", {{"AXTitle", "Chats"}}), {100, 60, 900, 700}), {group});
  return sc::desktop({sc::wechat(sc::kWeChatPid, {window})});
}

// The builders hand the scene over as JSON objects, so attribute names come in sorted order.
TEST(AtTest, ChainRunsFromTheDeepestElementUp) {
  Json reply = ask(nested(), {{"cmd", "at"}, {"x", 210}, {"y", 310.5}});
  Json expected{
      {"ok", true},
      {"ax", 0},
      {"chain",
       {{{"r", "AXButton"},
         {"t", "Send"},
         {"d", ""},
         {"v", ""},
         {"f", {200.25, 300, 80.5, 30}},
         {"n", 0},
         {"attrs",
          {"AXRole", "AXTitle", "AXValue", "AXChildren", "AXParent", "AXPosition", "AXSize"}}},
        {{"r", "AXGroup"},
         {"t", ""},
         {"d", "composer"},
         {"v", ""},
         {"f", {150, 250, 400, 200}},
         {"n", 2},
         {"attrs", {"AXDescription", "AXRole", "AXChildren", "AXParent", "AXPosition", "AXSize"}}},
        {{"r", "AXWindow"},
         {"t", "Chats"},
         {"d", ""},
         {"v", ""},
         {"f", {100, 60, 900, 700}},
         {"n", 1},
         {"attrs", {"AXRole", "AXTitle", "AXChildren", "AXParent", "AXPosition", "AXSize"}}},
        {{"r", "AXApplication"},
         {"t", ""},
         {"d", ""},
         {"v", ""},
         {"f", Json::array()},
         {"n", 1},
         {"attrs", {"AXRole", "AXChildren", "AXWindows"}}}}}};
  EXPECT_EQ(reply, expected) << reply.dump();
}

TEST(AtTest, AMissReportsThePlatformCode) {
  EXPECT_EQ(ask(nested(), {{"cmd", "at"}, {"x", 5}, {"y", 5}}),
            (Json{{"ok", false}, {"ax", -25200}, {"chain", Json::array()}}));
  // Coordinates that are not numbers take 0; far too large ones find nothing either.
  EXPECT_EQ(ask(nested(), {{"cmd", "at"}, {"x", "210"}, {"y", "310"}})["ax"], -25200);
  EXPECT_EQ(ask(nested(), {{"cmd", "at"}, {"x", 1e300}, {"y", -1e300}})["ax"], -25200);
  Json untrusted = nested();
  untrusted["trusted"] = false;
  EXPECT_EQ(ask(untrusted, {{"cmd", "at"}, {"x", 210}, {"y", 310}}),
            (Json{{"ok", false}, {"ax", -25211}, {"chain", Json::array()}}));
}

TEST(AtTest, ChainStopsAtThirtyAndCutsValues) {
  std::string text;
  for (int i = 0; i < 201; ++i) text += "e\xcc\x81";  // e + combining acute: one character
  Json deepest = sc::withFrame(sc::staticText(text), {0, 0, 50, 50});
  Json chain = deepest;
  for (int i = 0; i < 40; ++i) {
    chain = sc::withChildren(sc::withFrame(sc::element("AXGroup"), {0, 0, 50, 50}), {chain});
  }
  Json reply = ask(sc::desktop({sc::wechat(sc::kWeChatPid, {chain})}),
                   {{"cmd", "at"}, {"x", 10}, {"y", 10}});
  ASSERT_EQ(reply["chain"].size(), 30u);
  const std::string& v = reply["chain"][0]["v"].get_ref<const std::string&>();
  EXPECT_EQ(v, text.substr(0, 600));
  EXPECT_EQ(reply["chain"][29]["r"], "AXGroup");
}

TEST(AtTest, ABrokenParentEndsTheChain) {
  Json button = sc::withFrame(
      sc::element("AXButton", {{"AXParent", sc::error(-25202)}, {"names", sc::error(-25204)}}),
      {0, 0, 50, 50});
  Json reply =
      ask(sc::desktop({sc::wechat(sc::kWeChatPid, {button})}), {{"cmd", "at"}, {"x", 1}, {"y", 1}});
  ASSERT_EQ(reply["chain"].size(), 1u);
  EXPECT_EQ(reply["chain"][0]["attrs"], Json::array());
}

TEST(AtTest, AMissingTargetIsWeChatClosed) {
  Json closed{{"ok", false}, {"error", "wechat_closed"}};
  EXPECT_EQ(ask(sc::desktop({sc::finder()}), {{"cmd", "at"}}), closed);
  EXPECT_EQ(ask(nested(), {{"cmd", "at"}, {"bundle", "com.apple.finder"}}), closed);
}

TEST(AttrsTest, RendersEveryKindOfValueOnOneLine) {
  Json el = sc::withId(
      sc::element("AXGroup", {{"AXTitle", "line one\nline two"},
                              {"AXValue", 42},
                              {"AXRatio", 0.5},
                              {"AXBig", 1e21},
                              {"AXFocused", false},
                              {"AXEnabled", true},
                              {"AXPosition", sc::point(10.5, -3)},
                              {"AXSize", sc::size(100, 50)},
                              {"AXURL", Json{{"url", "file:///Applications/WeChat.app/"}}},
                              {"AXList", {"a, b", 7, true, Json::array({1, 2}), sc::point(1, 2)}},
                              {"AXEmpty", Json::array()},
                              {"AXNothing", nullptr},
                              {"AXBroken", sc::error(-25204)},
                              {"AXTop", sc::ref("top")},
                              {"names",
                               {"AXTitle", "AXValue", "AXRatio", "AXBig", "AXFocused", "AXEnabled",
                                "AXPosition", "AXSize", "AXURL", "AXList", "AXEmpty", "AXNothing",
                                "AXBroken", "AXTop", "AXMissing"}}}),
      "probe");
  Json top = sc::withChildren(sc::withId(sc::element("AXWindow"), "top"), {el});
  Json reply =
      ask(sc::desktop({sc::wechat(sc::kWeChatPid, {top})}), {{"cmd", "attrs"}, {"path", {0, 0}}});
  ASSERT_EQ(reply["ok"], true);
  Json attrs = reply["attrs"];
  // Element handles show as an opaque id and their process; the id differs per element.
  ASSERT_TRUE(attrs["AXTop"].is_string());
  std::string handle = attrs["AXTop"];
  EXPECT_EQ(handle.rfind("<AXUIElement 0x", 0), 0u) << handle;
  EXPECT_NE(handle.find(" pid 501>"), std::string::npos) << handle;
  attrs.erase("AXTop");
  EXPECT_EQ(attrs, (Json{{"AXTitle", "line one\nline two"},
                         {"AXValue", "42"},
                         {"AXRatio", "0.5"},
                         {"AXBig", "1e+21"},
                         {"AXFocused", "false"},
                         {"AXEnabled", "true"},
                         {"AXPosition", "x:10.5 y:-3"},
                         {"AXSize", "w:100 h:50"},
                         {"AXURL", "file:///Applications/WeChat.app/"},
                         {"AXList", "[\"a, b\", 7, true, [1, 2], x:1 y:2]"},
                         {"AXEmpty", "[]"}}))
      << reply.dump();
}

TEST(AttrsTest, TextIsCutToThreeHundredCharacters) {
  std::string flag = "\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3";
  std::string flags;
  for (int i = 0; i < 301; ++i) flags += flag;
  std::vector<Json> many(1000, Json("item"));
  Json el = sc::element("AXGroup", {{"AXValue", flags}, {"AXRows", many}});
  Json reply =
      ask(sc::desktop({sc::wechat(sc::kWeChatPid, {el})}), {{"cmd", "attrs"}, {"path", {0}}});
  EXPECT_EQ(reply["attrs"]["AXValue"], flags.substr(0, flag.size() * 300));
  std::string rows = reply["attrs"]["AXRows"];
  EXPECT_EQ(rows.size(), 300u);
  EXPECT_EQ(rows.substr(0, 17), "[\"item\", \"item\", ");
}

TEST(AttrsTest, PathsThatLeadNowhereAreNoElement) {
  Json group =
      sc::withChildren(sc::element("AXGroup"),
                       {sc::element("AXCell"), sc::element("AXCell"), sc::element("AXCell")});
  Json desktop = sc::desktop({sc::wechat(sc::kWeChatPid, {group})});
  Json noElement{{"ok", false}, {"error", "no element"}};
  for (const Json& path :
       {Json{0, 5}, Json{-1}, Json{1}, Json{0, 0, 0}, Json{9223372036854775807LL}, Json{1e30},
        Json{0, -1e30}, Json{0, 18446744073709551615ULL}}) {
    EXPECT_EQ(ask(desktop, {{"cmd", "attrs"}, {"path", path}}), noElement) << path;
  }
  EXPECT_EQ(ask(sc::desktop({sc::finder()}), {{"cmd", "attrs"}}), noElement);
  EXPECT_EQ(ask(desktop, {{"cmd", "attrs"}, {"bundle", "com.example.none"}}), noElement);
}

TEST(AttrsTest, PathsThatAreNoListOfWholeNumbersNameTheApplication) {
  Json desktop = sc::desktop({sc::wechat(sc::kWeChatPid, {sc::element("AXWindow")})});
  for (const Json& path : {Json("0"), Json{0.5}, Json{0, "1"}, Json(nullptr), Json::array()}) {
    Json reply = ask(desktop, {{"cmd", "attrs"}, {"path", path}});
    EXPECT_EQ(reply["attrs"]["AXRole"], "AXApplication") << path;
  }
  EXPECT_EQ(ask(desktop, {{"cmd", "attrs"}, {"path", {0.0}}})["attrs"]["AXRole"], "AXWindow");
}

TEST(AttrsTest, UnreadableNamesGiveAnEmptyList) {
  Json el = sc::element("AXGroup", {{"names", sc::error(-25204)}});
  EXPECT_EQ(ask(sc::desktop({sc::wechat(sc::kWeChatPid, {el})}), {{"cmd", "attrs"}, {"path", {0}}}),
            (Json{{"ok", true}, {"attrs", Json::object()}}));
}

TEST(TrustedTest, ReportsThePermissionAndPromptsOnlyWhenAsked) {
  struct Case {
    bool trusted;
    Json prompt;
    bool prompted;
  };
  for (const Case& c : std::vector<Case>{{false, true, true},
                                         {false, false, false},
                                         {false, "true", false},
                                         {false, 1, false},
                                         {true, true, false}}) {
    Json desktop = sc::desktop({sc::wechat()});
    desktop["trusted"] = c.trusted;
    Agent agent({.scene = desktop});
    Json request{{"cmd", "trusted"}};
    if (!c.prompt.is_null()) request["prompt"] = c.prompt;
    EXPECT_EQ(agent.request(request),
              (Json{{"ok", true}, {"trusted", c.trusted}, {"wechat", true}}));
    EXPECT_EQ(agent.effects("trust_prompt").size(), c.prompted ? 1u : 0u) << c.prompt;
  }
}

}  // namespace
}  // namespace kemu::testing
