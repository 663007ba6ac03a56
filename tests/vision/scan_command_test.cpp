// The "scan" command end to end on a rendered chat window with canned recogniser output.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

// 900 × 700 points at (100, 60): navigation 60 points, chat list 250, then the chat pane.
Json renderedWindow(Json render) {
  Json w = scene::window(101, scene::kWeChatPid, {100, 60, 900, 700}, "WeChat");
  w["image"] = {{"render", std::move(render)}};
  w["ocr"] = {{"zh-Hans", {{{"t", "文件传输助手"}, {"c", 0.9}, {"b", {0.25, 0.5, 0.5, 0.25}}}}},
              {"ru-RU", Json::array()}};
  return w;
}

Json chatDescription() {
  return {{"chats",
           {{{"name", "Alice"}, {"preview", "hi"}, {"unread", 3}},
            {{"name", "Bob"}, {"preview", "see you"}},
            {{"name", "Team"}, {"preview", "done"}, {"unread", 12}}}},
          {"messages",
           {{{"side", "in"}, {"text", "Hello there"}},
            {{"side", "out"}, {"text", "Hi!"}},
            {{"side", "in"}, {"text", "How are you?"}, {"name", "Alice"}}}}};
}

class ScanCommand : public ::testing::Test {
 protected:
  Json scan(Json request = Json::object()) {
    request["cmd"] = "scan";
    return agent_.request(request);
  }
  Agent agent_{{.scene = scene::desktop({scene::wechat()}, {renderedWindow(chatDescription())})}};
};

TEST(ScanErrors, NoWindowNoCaptureNoLayout) {
  auto run = [](std::vector<Json> windows) {
    Agent agent({.scene = scene::desktop({scene::wechat()}, std::move(windows))});
    return agent.request({{"cmd", "scan"}});
  };
  EXPECT_EQ(run({}), (Json{{"ok", false}, {"error", "no_window"}}));
  Json blind = scene::window(101, scene::kWeChatPid, {100, 60, 900, 700}, "WeChat");
  blind.erase("image");
  EXPECT_EQ(run({blind}), (Json{{"ok", false}, {"error", "no_capture"}}));
  // One flat colour has no chat-pane edge.
  EXPECT_EQ(run({scene::window(101, scene::kWeChatPid, {100, 60, 900, 700}, "WeChat")}),
            (Json{{"ok", false}, {"error", "no_layout"}}));
}

TEST_F(ScanCommand, ReportsLayoutBadgesBlocksAndListText) {
  Json reply = scan({{"blocks", 10}});
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["scale"], 2.0);
  EXPECT_EQ(reply["frame"], (Json{100.0, 60.0, 900.0, 700.0}));
  EXPECT_EQ(reply["nav_right"], 160.0);
  EXPECT_EQ(reply["chat_left"], 410.0);
  EXPECT_EQ(reply["input_top"], 620.0);
  EXPECT_FALSE(reply.contains("same"));

  // The two unread counts, in the chat list, top to bottom.
  ASSERT_EQ(reply["badges"].size(), 2u) << reply["badges"];
  EXPECT_LT(reply["badges"][0]["y"], reply["badges"][1]["y"]);
  for (const Json& b : reply["badges"]) {
    EXPECT_GT(b["x"], 160.0);
    EXPECT_LT(b["x"], 410.0);
    EXPECT_GT(b["n"], 20.0);
  }

  // All three messages, lowest (the named one) first, with their sides.
  ASSERT_EQ(reply["blocks"].size(), 3u) << reply["blocks"];
  EXPECT_EQ(reply["blocks"][0]["side"], "in");
  EXPECT_EQ(reply["blocks"][1]["side"], "out");
  EXPECT_EQ(reply["blocks"][2]["side"], "in");
  EXPECT_GT(reply["blocks"][0]["name_h"], 0.0);
  EXPECT_EQ(reply["blocks"][2]["name_h"], 0.0);
  EXPECT_TRUE(reply["blocks"][0].contains("flat"));
  EXPECT_FALSE(reply["blocks"][1].contains("flat"));
  for (const Json& b : reply["blocks"]) EXPECT_GE(b["x"], 410.0);

  // The canned line over the chat list: region (160, 60, 250, 700).
  ASSERT_EQ(reply["lines"].size(), 1u);
  const Json& l = reply["lines"][0];
  EXPECT_EQ((std::array<double, 4>{l["x"], l["y"], l["w"], l["h"]}),
            (std::array<double, 4>{223, 235, 125, 175}));
}

TEST_F(ScanCommand, OcrModes) {
  struct Case {
    Json ocr;
    bool lines;
    double width;  // of the canned half-width line
  };
  const Case cases[] = {{"list", true, 125},
                        {"all", true, 450},
                        {"none", false, 0},
                        {7, true, 125},
                        {"other", true, 125}};
  for (const Case& c : cases) {
    Json reply = scan({{"ocr", c.ocr}});
    ASSERT_EQ(reply["ok"], true) << reply;
    EXPECT_EQ(reply.contains("lines"), c.lines) << c.ocr;
    if (c.lines) {
      EXPECT_EQ(reply["lines"][0]["w"], c.width) << c.ocr;
    }
  }
}

TEST_F(ScanCommand, BlocksDefaultToNone) {
  Json reply = scan();
  ASSERT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["blocks"], Json::array());
  EXPECT_EQ(reply["chat_left"], 410.0);
}

TEST_F(ScanCommand, SinceSkipsTheWorkWhenUnchanged) {
  Json first = scan();
  ASSERT_EQ(first["ok"], true) << first;
  const Json hash = first["hash"];
  Json staleChat = hash;
  staleChat["chat"] = "0";
  Json staleList = hash;
  staleList["list"] = "0";

  struct Case {
    const char* name;
    Json request;
    bool same;
  };
  const std::vector<Case> cases = {
      {"same list", {{"since", hash}}, true},
      {"same list, stale chat, list mode", {{"since", staleChat}}, true},
      {"same list, stale chat, all mode", {{"since", staleChat}, {"ocr", "all"}}, false},
      {"both same, all mode", {{"since", hash}, {"ocr", "all"}}, true},
      {"stale list", {{"since", staleList}}, false},
      {"since not an object", {{"since", hash["list"]}}, false},
      {"list not a string", {{"since", {{"list", 5}, {"chat", hash["chat"]}}}}, false},
  };
  for (const Case& c : cases) {
    Json reply = scan(c.request);
    ASSERT_EQ(reply["ok"], true) << c.name << reply;
    EXPECT_EQ(reply["hash"], hash) << c.name;
    EXPECT_EQ(reply.contains("same"), c.same) << c.name;
    EXPECT_EQ(reply.contains("badges"), !c.same) << c.name;
    EXPECT_EQ(reply.contains("blocks"), !c.same) << c.name;
    EXPECT_EQ(reply.contains("lines"), !c.same) << c.name;
    EXPECT_TRUE(reply.contains("input_top")) << c.name;
  }
}

TEST(ScanHashes, FollowThePixels) {
  auto hashOf = [](Json description) {
    Agent agent({.scene = scene::desktop({scene::wechat()}, {renderedWindow(description)})});
    return agent.request({{"cmd", "scan"}, {"ocr", "none"}})["hash"];
  };
  Json base = hashOf(chatDescription());
  ASSERT_TRUE(base["list"].is_string()) << base;
  // The same pixels give the same strings in another run of the agent.
  EXPECT_EQ(hashOf(chatDescription()), base);
  Json moreUnread = chatDescription();
  moreUnread["chats"][1]["unread"] = 1;
  Json changedList = hashOf(moreUnread);
  EXPECT_NE(changedList["list"], base["list"]);
  EXPECT_EQ(changedList["chat"], base["chat"]);
  Json newMessage = chatDescription();
  newMessage["messages"].push_back({{"side", "in"}, {"text", "One more"}});
  Json changedChat = hashOf(newMessage);
  EXPECT_EQ(changedChat["list"], base["list"]);
  EXPECT_NE(changedChat["chat"], base["chat"]);
}

}  // namespace
}  // namespace kemu::testing
