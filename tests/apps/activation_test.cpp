// "activate", "hide" and "back" end to end: the retry loop's counts and pauses, and what each
// attempt writes, raises and asks of the workspace.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"

namespace kemu::testing {
namespace {

constexpr int kWeChat = 501;
constexpr int kEditor = 600;
constexpr int kFinder = 300;
constexpr double kSlack = 0.025;

Options on(Json scene) {
  Options options;
  options.scene = std::move(scene);
  return options;
}

Json listed(int number, int pid, double x, double y, double w, double h) {
  return {{"kCGWindowNumber", number},
          {"kCGWindowOwnerPID", pid},
          {"kCGWindowLayer", 0},
          {"kCGWindowBounds", {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}}}};
}

Json axWindow(const std::string& id, int number, Json frame) {
  return {{"id", id}, {"AXRole", "AXWindow"}, {"window", number}, {"frame", std::move(frame)}};
}

// WeChat with a small window "small" and its chat window "main"; the editor in front.
struct Desk {
  Json wechat = {{"pid", kWeChat},
                 {"bundle", "com.tencent.xinWeChat"},
                 {"name", "WeChat"},
                 {"url", "/Applications/WeChat.app"},
                 {"ax",
                  {{"id", "wechat"},
                   {"children",
                    {axWindow("small", 102, {50, 50, 300, 200}),
                     axWindow("main", 101, {100, 60, 900, 700})}}}}};
  Json editor = {
      {"pid", kEditor},
      {"bundle", "org.example.editor"},
      {"name", "Editor"},
      {"ax",
       {{"id", "editor"},
        {"children",
         {axWindow("ed1", 7, {0, 0, 500, 400}), axWindow("ed2", 8, {0, 0, 800, 600})}}}}};
  std::vector<Json> more;
  Json windows = {listed(7, kEditor, 0, 0, 500, 400), listed(8, kEditor, 0, 0, 800, 600),
                  listed(102, kWeChat, 50, 50, 300, 200), listed(101, kWeChat, 100, 60, 900, 700)};
  Json focus = kEditor;

  Json scene() const {
    Json apps = {wechat, editor};
    for (const Json& app : more) apps.push_back(app);
    return {{"apps", apps}, {"windows", windows}, {"focus", focus}};
  }
};

// Set and action rows, reduced to what the loop decides: (element, attribute or action, value).
std::vector<Json> writes(const Agent& agent) {
  std::vector<Json> out;
  for (const Json& row : agent.effects()) {
    if (row["fx"] == "set") out.push_back({row["el"], row["attr"], row["value"]});
    if (row["fx"] == "action") out.push_back({row["el"], row["name"]});
    if (row["fx"] == "activate") out.push_back({"activate", row["pid"], row["options"]});
    if (row["fx"] == "hide" || row["fx"] == "unhide" || row["fx"] == "open") {
      out.push_back(Json::array({row["fx"]}));
    }
  }
  return out;
}

std::vector<double> times(const std::vector<Json>& rows) {
  std::vector<double> out;
  for (const Json& row : rows) out.push_back(row["t"].get<double>());
  return out;
}

std::vector<Json> frontmostWrites(const Agent& agent) {
  std::vector<Json> out;
  for (const Json& row : agent.effects("set")) {
    if (row["attr"] == "AXFrontmost") out.push_back(row);
  }
  return out;
}

void expectSpacing(const std::vector<double>& t, double step) {
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_GE(t[i] - t[i - 1], step - 1e-6) << i;
    EXPECT_LT(t[i] - t[i - 1], step + kSlack) << i;
  }
}

TEST(ActivateTest, TriesNameTheAttemptThatBroughtWeChatForward) {
  struct Case {
    Json activation;
    int64_t tries;
    size_t activateCalls;  // the first attempt asks the workspace only after a failed write
  };
  const Case cases[] = {
      {"obey", 1, 0},
      {{{"after", 2}}, 2, 1},
      {{{"after", 4}}, 3, 2},
      {{{"after", 6}}, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activation.dump());
    Desk desk;
    desk.wechat["activation"] = c.activation;
    Agent agent(on(desk.scene()));
    EXPECT_EQ(agent.request({{"cmd", "activate"}}), Json({{"ok", true}, {"tries", c.tries}}));
    std::vector<Json> frontmost = frontmostWrites(agent);
    EXPECT_EQ(frontmost.size(), static_cast<size_t>(c.tries));
    // Eight polls of 100 ms between attempts.
    expectSpacing(times(frontmost), 0.800);
    EXPECT_EQ(agent.effects("activate").size(), c.activateCalls);
    for (const Json& row : agent.effects("activate")) {
      EXPECT_EQ(row["pid"], kWeChat);
      EXPECT_EQ(row["options"], 1);
    }
  }
}

TEST(ActivateTest, EachWeChatAttemptRaisesAndMainsTheLargestWindow) {
  Desk desk;
  desk.wechat["activation"] = {{"after", 2}};
  Agent agent(on(desk.scene()));
  ASSERT_EQ(agent.request({{"cmd", "activate"}})["tries"], 2);
  const std::vector<Json> attempt = {
      {"wechat", "AXFrontmost", true}, {"main", "AXRaise"}, {"main", "AXMain", true}};
  std::vector<Json> expected = attempt;
  expected.insert(expected.end(), attempt.begin(), attempt.end());
  expected.push_back({"activate", kWeChat, 1});
  EXPECT_EQ(writes(agent), expected);
}

TEST(ActivateTest, UnhidesAndUnminimisesBeforeThePolls) {
  Desk desk;
  desk.wechat["hidden"] = true;
  // Without a bundle location nothing is opened, whatever the window list shows.
  desk.wechat.erase("url");
  desk.wechat["ax"]["children"][1]["AXMinimized"] = true;
  Agent agent(on(desk.scene()));
  EXPECT_EQ(agent.request({{"cmd", "activate"}}), Json({{"ok", true}, {"tries", 1}}));
  EXPECT_EQ(writes(agent), (std::vector<Json>{Json::array({"unhide"}),
                                              {"wechat", "AXFrontmost", true},
                                              {"main", "AXMinimized", false},
                                              {"main", "AXRaise"},
                                              {"main", "AXMain", true}}));
}

TEST(ActivateTest, NotFrontAfterFourAttemptsNamesTheFrontApp) {
  struct Case {
    const char* what;
    Json results;  // forced answers of WeChat's application element
    Json ax;
    size_t activateCalls;
  };
  const Case cases[] = {
      {"writes accepted but ignored", nullptr, 0, 3},
      {"writes refused", {{"set AXFrontmost", -25204}}, -25204, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    desk.wechat["activation"] = "ignore";
    if (!c.results.is_null()) desk.wechat["ax"]["results"] = c.results;
    Agent agent(on(desk.scene()));
    EXPECT_EQ(agent.request({{"cmd", "activate"}}),
              Json({{"ok", false}, {"error", "not_front"}, {"ax", c.ax}, {"front", "Editor"}}));
    std::vector<Json> frontmost = frontmostWrites(agent);
    EXPECT_EQ(frontmost.size(), 4u);
    expectSpacing(times(frontmost), 0.800);
    EXPECT_EQ(agent.effects("activate").size(), c.activateCalls);
  }
}

TEST(ActivateTest, NotFrontWithNothingInFrontNamesNoApp) {
  Desk desk;
  desk.wechat["activation"] = "ignore";
  desk.focus = nullptr;
  desk.windows = Json::array();
  Agent agent(on(desk.scene()));
  EXPECT_EQ(agent.request({{"cmd", "activate"}, {"pid", kWeChat}}),
            Json({{"ok", false}, {"error", "not_front"}, {"ax", 0}, {"front", ""}}));
}

TEST(ActivateTest, FrontOnlyByTheFinalCheckIsTriesFive) {
  // An accessory helper holds the focus, so the front test (which wants the focus too) never
  // holds, while WeChat owns the frontmost ordinary window.
  Desk desk;
  desk.wechat["activation"] = "ignore";
  desk.more.push_back({{"pid", 700},
                       {"bundle", "org.example.helper"},
                       {"name", "Helper"},
                       {"policy", 1},
                       {"activation", "ignore"}});
  desk.focus = 700;
  desk.windows = {listed(101, kWeChat, 100, 60, 900, 700), listed(7, kEditor, 0, 0, 500, 400)};
  Agent agent(on(desk.scene()));
  EXPECT_EQ(agent.request({{"cmd", "activate"}}), Json({{"ok", true}, {"tries", 5}}));
  EXPECT_EQ(frontmostWrites(agent).size(), 4u);
}

TEST(ActivateTest, AFailedWriteAsksTheWorkspaceAtOnce) {
  Desk desk;
  desk.editor["ax"]["results"] = {{"set AXFrontmost", -25200}};
  desk.focus = kWeChat;
  Agent agent(on(desk.scene()));
  EXPECT_EQ(agent.request({{"cmd", "activate"}, {"pid", kEditor}}),
            Json({{"ok", true}, {"tries", 1}}));
  EXPECT_EQ(writes(agent),
            (std::vector<Json>{
                {"editor", "AXFrontmost", true}, {"ed1", "AXRaise"}, {"activate", kEditor, 1}}));
}

TEST(ActivateTest, ByPid) {
  const Json noApp = {{"ok", false}, {"error", "no_app"}};
  const Json once = {{"ok", true}, {"tries", 1}};
  struct Case {
    Json pid;
    Json reply;
  };
  const Case cases[] = {
      {kEditor, once},
      {600.0, once},
      {600.5, noApp},
      {"600", noApp},
      {nullptr, noApp},
      {4242, noApp},
      // A process id is 32 bits: a number past that range names no process rather than
      // wrapping round to one (600 + 2^32 is not the editor).
      {int64_t{4294967896}, noApp},
      {int64_t{-4294966696}, noApp},
      {1e300, noApp},
      {-1e30, noApp},
      {4294967896.0, noApp},
      {uint64_t{18446744073709551615u}, noApp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pid.dump());
    Desk desk;
    Agent agent(on(desk.scene()));
    EXPECT_EQ(agent.request({{"cmd", "activate"}, {"pid", c.pid}}), c.reply);
    if (c.reply == once) {
      // The editor is in front already: one write, its first window raised, no AXMain, no
      // workspace call.
      EXPECT_EQ(writes(agent),
                (std::vector<Json>{{"editor", "AXFrontmost", true}, {"ed1", "AXRaise"}}));
    } else {
      EXPECT_TRUE(writes(agent).empty());
    }
  }
}

TEST(ActivateTest, WithoutWeChatOnlyAPidWorks) {
  Desk desk;
  desk.wechat["bundle"] = "org.example.other";
  desk.wechat["name"] = "Other";
  Agent agent(on(desk.scene()));
  EXPECT_EQ(agent.request({{"cmd", "activate"}}),
            Json({{"ok", false}, {"error", "wechat_closed"}}));
  EXPECT_TRUE(agent.effects("open").empty());
  EXPECT_EQ(agent.request({{"cmd", "activate"}, {"pid", kEditor}}),
            Json({{"ok", true}, {"tries", 1}}));
}

TEST(ActivateTest, OpensWeChatsChatWindowWhenItHasNone) {
  struct Case {
    const char* what;
    Json openDelay;
    double firstWrite;  // after the open request
  };
  const Case cases[] = {
      // Completion at 0.5 s; the window appears 0.25 s later, seen at the second 150 ms check.
      {"the open completes", 0.5, 0.800},
      // Never completes: the 4 s wait, then twenty checks of 150 ms.
      {"the open never completes", nullptr, 7.000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    desk.wechat["open_delay"] = c.openDelay;
    // Only the 300-point window, which is too narrow to be the chat window.
    desk.wechat["ax"]["children"].erase(1);
    desk.windows.erase(3);
    Json scene = desk.scene();
    Json chat = listed(101, kWeChat, 100, 60, 900, 700);
    scene["rules"] = {{{"on", {{"open", kWeChat}}},
                       {"do", {{{"op", "window"}, {"set", chat}, {"after", 0.25}}}}}};
    Agent agent(on(scene));
    EXPECT_EQ(agent.request({{"cmd", "activate"}})["ok"], true);
    std::vector<Json> opens = agent.effects("open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]["url"], "/Applications/WeChat.app");
    std::vector<Json> frontmost = frontmostWrites(agent);
    ASSERT_FALSE(frontmost.empty());
    double wait = frontmost[0]["t"].get<double>() - opens[0]["t"].get<double>();
    EXPECT_GE(wait, c.firstWrite - 1e-6);
    EXPECT_LT(wait, c.firstWrite + kSlack);
  }
}

TEST(ActivateTest, NoOpenWithoutABundleLocationOrWithAPid) {
  for (bool byPid : {false, true}) {
    SCOPED_TRACE(byPid);
    Desk desk;
    if (!byPid) desk.wechat.erase("url");
    desk.wechat["ax"]["children"].erase(1);
    desk.windows.erase(3);
    Agent agent(on(desk.scene()));
    Json request = {{"cmd", "activate"}};
    if (byPid) request["pid"] = kWeChat;
    EXPECT_EQ(agent.request(request), Json({{"ok", true}, {"tries", 1}}));
    EXPECT_TRUE(agent.effects("open").empty());
  }
}

TEST(HideTest, HidesWeChatWhenItRuns) {
  Desk desk;
  Agent running(on(desk.scene()));
  EXPECT_EQ(running.request({{"cmd", "hide"}}), Json({{"ok", true}}));
  ASSERT_EQ(running.effects("hide").size(), 1u);
  EXPECT_EQ(running.effects("hide")[0]["pid"], kWeChat);

  Agent closed(on({{"apps", Json::array()}}));
  EXPECT_EQ(closed.request({{"cmd", "hide"}}), Json({{"ok", true}}));
  EXPECT_TRUE(closed.effects().empty());
}

Json finder(Json activation) {
  return {{"pid", kFinder},
          {"bundle", "com.apple.finder"},
          {"name", "Finder"},
          {"activation", std::move(activation)},
          {"ax", {{"id", "finder"}}}};
}

TEST(BackTest, HandsTheFrontToFinderOrHidesWeChat) {
  const Json pass = Json::array({"finder", "AXFrontmost", true});
  const Json ask = {"activate", kFinder, 0};
  struct Case {
    const char* what;
    Json finder;  // null: Finder not running
    Json reply;
    std::vector<Json> writes;
  };
  const Case cases[] = {
      {"Finder comes forward", finder("obey"), {{"ok", true}}, {pass, ask}},
      {"Finder comes forward at the second pass",
       finder({{"after", 3}}),
       {{"ok", true}},
       {pass, ask, pass, ask}},
      {"Finder never comes forward",
       finder("ignore"),
       {{"ok", true}, {"hidden", true}},
       {pass, ask, pass, ask, pass, ask, Json::array({"hide"})}},
      {"no Finder", nullptr, {{"ok", true}, {"hidden", true}}, {Json::array({"hide"})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    desk.focus = kWeChat;
    if (!c.finder.is_null()) desk.more.push_back(c.finder);
    Agent agent(on(desk.scene()));
    EXPECT_EQ(agent.request({{"cmd", "back"}}), c.reply);
    EXPECT_EQ(writes(agent), c.writes);
  }
}

TEST(BackTest, PassesAreSixChecksOfOneHundredMilliseconds) {
  Desk desk;
  desk.focus = kWeChat;
  desk.more.push_back(finder("ignore"));
  Agent agent(on(desk.scene()));
  ASSERT_EQ(agent.request({{"cmd", "back"}})["hidden"], true);
  std::vector<Json> rows = frontmostWrites(agent);
  ASSERT_EQ(rows.size(), 3u);
  rows.push_back(agent.effects("hide").at(0));
  expectSpacing(times(rows), 0.600);
}

TEST(BackTest, NothingToDoUnlessWeChatIsInFront) {
  struct Case {
    const char* what;
    Json focus;
    Json reply;
  };
  const Case cases[] = {
      {"another app in front", kEditor, {{"ok", true}, {"was", "back"}}},
      // No focus: the editor's window is the frontmost ordinary one.
      {"nothing focused", nullptr, {{"ok", true}, {"was", "back"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    desk.focus = c.focus;
    desk.more.push_back(finder("obey"));
    Agent agent(on(desk.scene()));
    EXPECT_EQ(agent.request({{"cmd", "back"}}), c.reply);
    EXPECT_TRUE(writes(agent).empty());
  }
  Agent closed(on({{"apps", Json::array()}}));
  EXPECT_EQ(closed.request({{"cmd", "back"}}), Json({{"ok", false}, {"error", "wechat_closed"}}));
}

}  // namespace
}  // namespace kemu::testing
