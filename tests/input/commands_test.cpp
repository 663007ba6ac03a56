// The input commands end to end: event sequences, click states, flags, targets and the pauses
// between the events, read from the effect log's times under the virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace kemu::testing {
namespace {

constexpr int kWeChat = 501;
// Pauses are skipped time plus the agent's own (small) running time.
constexpr double kSlack = 0.025;

Json wechat() {
  return {{"pid", kWeChat}, {"bundle", "com.tencent.xinWeChat"}, {"name", "WeChat"}};
}

Json window(int number, int pid, double x, double y, double w, double h, const char* owner) {
  return {{"kCGWindowNumber", number},
          {"kCGWindowOwnerPID", pid},
          {"kCGWindowOwnerName", owner},
          {"kCGWindowLayer", 0},
          {"kCGWindowAlpha", 1.0},
          {"kCGWindowBounds", {{"X", x}, {"Y", y}, {"Width", w}, {"Height", h}}}};
}

// WeChat's window at (100, 60, 900, 700), with a browser window over its right part.
Json desk() {
  return {
      {"focus", kWeChat},
      {"apps", {wechat(), {{"pid", 600}, {"bundle", "org.example.browser"}, {"name", "Browser"}}}},
      {"windows",
       {window(201, 600, 700, 60, 400, 300, "Browser"),
        window(101, kWeChat, 100, 60, 900, 700, "WeChat")}}};
}

Options on(Json scene) {
  Options options;
  options.scene = std::move(scene);
  return options;
}

// The rows' "t" differences, one per neighbouring pair.
std::vector<double> gaps(const std::vector<Json>& rows) {
  std::vector<double> out;
  for (size_t i = 1; i < rows.size(); ++i) {
    out.push_back(rows[i]["t"].get<double>() - rows[i - 1]["t"].get<double>());
  }
  return out;
}

void expectGaps(const std::vector<Json>& rows, const std::vector<double>& expected) {
  std::vector<double> got = gaps(rows);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_GE(got[i], expected[i] - 1e-6) << "gap " << i;
    EXPECT_LT(got[i], expected[i] + kSlack) << "gap " << i;
  }
}

// Mouse rows without their times.
std::vector<Json> untimed(std::vector<Json> rows) {
  for (Json& row : rows) row.erase("t");
  return rows;
}

Json mouse(const char* type, int button, double x, double y, std::optional<int> state = {}) {
  Json row = {{"fx", "mouse"}, {"type", type}, {"button", button}, {"x", x}, {"y", y}};
  if (state) row["state"] = *state;
  return row;
}

// A marker effect after a command, to see the pause the command ends with.
void mark(Agent& agent) {
  ASSERT_EQ(agent.request({{"cmd", "key"}, {"name", "tab"}, {"global", true}}),
            Json({{"ok", true}}));
}

TEST(ClickTest, ClickAndDoubleClickPostTheirSequenceWithItsPauses) {
  struct Case {
    const char* cmd;
    std::vector<Json> rows;
    std::vector<double> pauses;  // ending with the pause before the marker key press
  };
  const Case cases[] = {
      {"click",
       {mouse("move", 0, 300, 200), mouse("down", 0, 300, 200, 1), mouse("up", 0, 300, 200, 1)},
       {0.060, 0.040, 0.110}},
      {"dclick",
       {mouse("move", 0, 300, 200), mouse("down", 0, 300, 200, 1), mouse("up", 0, 300, 200, 1),
        mouse("down", 0, 300, 200, 2), mouse("up", 0, 300, 200, 2)},
       {0.060, 0.040, 0.110, 0.040, 0.110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    Agent agent(on(desk()));
    EXPECT_EQ(agent.request({{"cmd", c.cmd}, {"x", 300}, {"y", 200}}), Json({{"ok", true}}));
    mark(agent);
    std::vector<Json> rows = agent.effects("mouse");
    EXPECT_EQ(untimed(rows), c.rows);
    rows.push_back(agent.effects("key").front());
    expectGaps(rows, c.pauses);
  }
}

TEST(ClickTest, RightClickUsesButtonOneWithoutClickStateAndItsOwnPauses) {
  Agent agent(on(desk()));
  EXPECT_EQ(agent.request({{"cmd", "rclick"}, {"x", 150.5}, {"y", 80}}), Json({{"ok", true}}));
  mark(agent);
  std::vector<Json> rows = agent.effects("mouse");
  EXPECT_EQ(untimed(rows),
            (std::vector<Json>{mouse("move", 0, 150.5, 80), mouse("down", 1, 150.5, 80),
                               mouse("up", 1, 150.5, 80)}));
  rows.push_back(agent.effects("key").front());
  expectGaps(rows, {0.080, 0.050, 0.050});
}

TEST(ClickTest, CoveredPointsAreRefusedUnlessAnyIsTrue) {
  const Json covered = {{"ok", false}, {"error", "covered"}, {"by", "Browser"}};
  struct Case {
    Json request;
    Json reply;
    size_t mouseRows;
  };
  const Case cases[] = {
      {{{"cmd", "click"}, {"x", 800}, {"y", 100}}, covered, 0},
      {{{"cmd", "dclick"}, {"x", 800}, {"y", 100}}, covered, 0},
      {{{"cmd", "dclick"}, {"x", 800}, {"y", 100}, {"any", true}}, {{"ok", true}}, 5},
      {{{"cmd", "click"}, {"x", 800}, {"y", 100}, {"any", "true"}}, covered, 0},
      {{{"cmd", "rclick"}, {"x", 800}, {"y", 100}}, covered, 0},
      // The right click has no escape: "any" is not read.
      {{{"cmd", "rclick"}, {"x", 800}, {"y", 100}, {"any", true}}, covered, 0},
      {{{"cmd", "click"}, {"x", 300}, {"y", 100}}, {{"ok", true}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Agent agent(on(desk()));
    EXPECT_EQ(agent.request(c.request), c.reply);
    EXPECT_EQ(agent.effects("mouse").size(), c.mouseRows);
  }
}

TEST(ClickTest, ClickWithoutWeChatAnswersWeChatClosedUnlessAny) {
  Json scene = {{"windows", {window(201, 600, 0, 0, 500, 500, "Browser")}},
                {"apps", {{{"pid", 600}, {"bundle", "org.example.browser"}}}}};
  Agent agent(on(scene));
  EXPECT_EQ(agent.request({{"cmd", "click"}, {"x", 10}, {"y", 10}}),
            Json({{"ok", false}, {"error", "wechat_closed"}}));
  EXPECT_EQ(agent.request({{"cmd", "rclick"}, {"x", 10}, {"y", 10}}),
            Json({{"ok", false}, {"error", "wechat_closed"}}));
  EXPECT_TRUE(agent.effects("mouse").empty());
  EXPECT_EQ(agent.request({{"cmd", "click"}, {"x", 10}, {"y", 10}, {"any", true}}),
            Json({{"ok", true}}));
  EXPECT_EQ(agent.effects("mouse").size(), 3u);
}

Json key(int code, bool down, uint64_t flags, Json to) {
  return {{"fx", "key"}, {"code", code}, {"down", down}, {"flags", flags}, {"to", to}};
}

TEST(KeyTest, NamesModifiersAndTargets) {
  struct Case {
    Json request;
    int code;
    uint64_t flags;
    Json to;
  };
  const Case cases[] = {
      {{{"name", "Return"}}, 36, 0, kWeChat},
      {{{"name", "ENTER"}}, 76, 0, kWeChat},
      {{{"name", "delete"}}, 51, 0, kWeChat},
      {{{"name", "pagedown"}, {"mods", {"ctrl"}}}, 121, 0x40000, kWeChat},
      // Modifier names are compared as written: a capitalised Shift is not shift.
      {{{"name", "v"}, {"mods", {"cmd", "Shift"}}}, 9, 0x100000, kWeChat},
      {{{"name", "a"}, {"mods", {"alt", "option", "alt"}}}, 0, 0x80000, kWeChat},
      {{{"name", "z"}, {"mods", {"cmd", "shift", "alt", "ctrl"}}}, 6, 0x1E0000, kWeChat},
      // A list with one non-string gives no modifiers at all.
      {{{"name", "c"}, {"mods", {"cmd", 1}}}, 8, 0, kWeChat},
      {{{"name", "c"}, {"mods", "cmd"}}, 8, 0, kWeChat},
      {{{"name", "escape"}, {"global", true}}, 53, 0, "hid"},
      {{{"name", "escape"}, {"global", "true"}}, 53, 0, kWeChat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Agent agent(on(desk()));
    Json request = c.request;
    request["cmd"] = "key";
    EXPECT_EQ(agent.request(request), Json({{"ok", true}}));
    mark(agent);
    std::vector<Json> rows = agent.effects("key");
    ASSERT_EQ(rows.size(), 4u);  // the press and the marker's
    std::vector<Json> press(rows.begin(), rows.begin() + 2);
    EXPECT_EQ(untimed(press), (std::vector<Json>{key(c.code, true, c.flags, c.to),
                                                 key(c.code, false, c.flags, c.to)}));
    expectGaps(std::vector<Json>(rows.begin(), rows.begin() + 3), {0.030, 0.030});
  }
}

// Every key name and every modifier name, down to the code and flag bits the desktop receives.
TEST(KeyTest, EveryNameReachesItsCodeAndEveryModifierItsFlag) {
  struct Case {
    const char* name;
    const char* mod;  // null: none
    int code;
    uint64_t flags;
  };
  const Case cases[] = {
      {"return", nullptr, 36, 0},  {"enter", nullptr, 76, 0},     {"tab", nullptr, 48, 0},
      {"space", nullptr, 49, 0},   {"delete", nullptr, 51, 0},    {"escape", nullptr, 53, 0},
      {"down", nullptr, 125, 0},   {"up", nullptr, 126, 0},       {"left", nullptr, 123, 0},
      {"right", nullptr, 124, 0},  {"home", nullptr, 115, 0},     {"end", nullptr, 119, 0},
      {"pageup", nullptr, 116, 0}, {"pagedown", nullptr, 121, 0}, {"a", nullptr, 0, 0},
      {"c", nullptr, 8, 0},        {"v", nullptr, 9, 0},          {"f", nullptr, 3, 0},
      {"x", nullptr, 7, 0},        {"z", nullptr, 6, 0},          {"w", nullptr, 13, 0},
      {"h", nullptr, 4, 0},        {"a", "cmd", 0, 0x100000},     {"a", "shift", 0, 0x20000},
      {"a", "alt", 0, 0x80000},    {"a", "option", 0, 0x80000},   {"a", "ctrl", 0, 0x40000},
  };
  Agent agent(on(desk()));
  for (const Case& c : cases) {
    Json request = {{"cmd", "key"}, {"name", c.name}, {"global", true}};
    if (c.mod) request["mods"] = Json::array({c.mod});
    EXPECT_EQ(agent.request(request), Json({{"ok", true}})) << request.dump();
  }
  std::vector<Json> rows = untimed(agent.effects("key"));
  ASSERT_EQ(rows.size(), 2 * std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.name) + " " + (c.mod ? c.mod : ""));
    EXPECT_EQ(rows[2 * i], key(c.code, true, c.flags, "hid"));
    EXPECT_EQ(rows[2 * i + 1], key(c.code, false, c.flags, "hid"));
  }
}

TEST(KeyTest, UnknownNamesAndAbsentWeChat) {
  const Json unknown = {{"ok", false}, {"error", "unknown key"}};
  const Json closed = {{"ok", false}, {"error", "wechat_closed"}};
  struct Case {
    bool wechatRuns;
    Json request;
    Json reply;
  };
  const Case cases[] = {
      {true, {{"name", "f5"}}, unknown},
      {true, {}, unknown},
      {true, {{"name", 36}}, unknown},
      {true, {{"name", " return"}}, unknown},
      // The key name is checked before WeChat is looked for.
      {false, {{"name", "f5"}}, unknown},
      {false, {{"name", "return"}}, closed},
      {false, {{"name", "return"}, {"global", true}}, {{"ok", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Json scene = c.wechatRuns ? desk() : Json{{"apps", Json::array()}};
    Agent agent(on(scene));
    Json request = c.request;
    request["cmd"] = "key";
    EXPECT_EQ(agent.request(request), c.reply);
    EXPECT_EQ(agent.effects("key").size(), c.reply["ok"] == true ? 2u : 0u);
  }
}

TEST(ScrollTest, MovesThenScrollsAfterFiftyMilliseconds) {
  struct Case {
    Json dy;  // null: absent
    int64_t posted;
  };
  const Case cases[] = {
      {nullptr, -5},
      {3, 3},
      {-12.0, -12},
      {2.5, -5},
      {"3", -5},
      {true, -5},
      // One wheel event carries 32 bits; a larger turn goes as far as it can, whatever JSON
      // number type holds it, and never falls back to the default's opposite turn.
      {int64_t{5000000000}, 2147483647},
      {int64_t{-5000000000}, -2147483648},
      {2147483647, 2147483647},
      {2147483648.0, 2147483647},
      {-2147483649.0, -2147483648},
      {1e30, 2147483647},
      {-1e30, -2147483648},
      {1e300, 2147483647},
      {-1e300, -2147483648},
      {9223372036854775807, 2147483647},
      {uint64_t{18446744073709551615u}, 2147483647},
      {9223372036854775808.0, 2147483647},
      {-9223372036854775808.0, -2147483648},
      {-2147483648.5, -5},  // not whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy.dump());
    Agent agent(on(desk()));
    Json request = {{"cmd", "scroll"}, {"x", 640}, {"y", 360.5}};
    if (!c.dy.is_null()) request["dy"] = c.dy;
    EXPECT_EQ(agent.request(request), Json({{"ok", true}}));
    std::vector<Json> rows = agent.effects();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(untimed({rows[0]})[0], mouse("move", 0, 640, 360.5));
    EXPECT_EQ(rows[1]["fx"], "scroll");
    EXPECT_EQ(rows[1]["dy"], c.posted);
    EXPECT_EQ(rows[1]["x"], 640);
    EXPECT_EQ(rows[1]["y"], 360.5);
    expectGaps(rows, {0.050});
  }
}

TEST(ScrollTest, IsNotGuardedByTheCoveredCheck) {
  Agent agent(on({{"apps", Json::array()}}));
  EXPECT_EQ(agent.request({{"cmd", "scroll"}, {"x", 800}, {"y", 100}}), Json({{"ok", true}}));
  EXPECT_EQ(agent.effects("scroll").size(), 1u);
}

TEST(MouseTest, ReportsThePointerInTopLeftPointsAndTheIdleTime) {
  struct Case {
    Json screens;  // null: the default screen
    Json pointer;
    double x, y;
  };
  const Case cases[] = {
      {nullptr, {0, 0}, 0, 0},
      {nullptr, {700, 450.5}, 700, 450.5},
      {Json::array({{{"frame", {0, 0, 1920, 1080}}, {"scale", 1.0}}}), {1919, 1079}, 1919, 1079},
      {Json::array(), {30, 40}, 30, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointer.dump());
    Json scene = desk();
    scene["pointer"] = c.pointer;
    scene["idle"] = 3.0;
    if (!c.screens.is_null()) scene["screens"] = c.screens;
    Agent agent(on(scene));
    Json reply = agent.request({{"cmd", "mouse"}});
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["x"], c.x);
    EXPECT_EQ(reply["y"], c.y);
    EXPECT_GE(reply["idle"].get<double>(), 3.0);
    EXPECT_LT(reply["idle"].get<double>(), 4.0);
  }
}

TEST(MouseTest, FollowsTheLastClick) {
  Json scene = desk();
  scene["idle"] = 100.0;
  Agent agent(on(scene));
  ASSERT_EQ(agent.request({{"cmd", "click"}, {"x", 321}, {"y", 123}}), Json({{"ok", true}}));
  Json reply = agent.request({{"cmd", "mouse"}});
  EXPECT_EQ(reply["x"], 321);
  EXPECT_EQ(reply["y"], 123);
  // The up event came 110 ms before the click returned.
  EXPECT_GE(reply["idle"].get<double>(), 0.110 - 1e-6);
  EXPECT_LT(reply["idle"].get<double>(), 1.0);
}

}  // namespace
}  // namespace kemu::testing
