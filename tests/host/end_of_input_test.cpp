// End of input through the real binary: every request already read is answered, the running
// command finishes with its own clean-up, the watch stops, and the exit status is 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

const Json kUnknown = {{"ok", false}, {"error", "unknown command"}};

TEST(EndOfInputTest, InputFromAFileIsAnsweredWhole) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<Json> replies;
  };
  std::vector<Case> cases{
      {"one request",
       "{\"cmd\":\"nope\",\"id\":1}\n",
       {{{"ok", false}, {"error", "unknown command"}, {"re", 1}}}},
      {"a last line without its line feed", "\n{\"cmd\":\"nope\"}", {kUnknown, kUnknown}},
      {"nothing at all", "", {}},
  };
  // Many requests of several kinds, commands that take virtual time among them, and unreadable
  // lines without an "id".
  Case many{"five thousand lines", "", {}};
  for (int i = 0; i < 5000; ++i) {
    if (i % 7 == 3) {
      many.input += "not json\n";
      many.replies.push_back(kUnknown);
      continue;
    }
    Json request = {{"id", i}};
    Json reply = kUnknown;
    if (i % 5 == 0) {
      request["cmd"] = "scroll";
      reply = {{"ok", true}};
    } else {
      request["cmd"] = "nope";
    }
    reply["re"] = i;
    many.input += request.dump() + "\n";
    many.replies.push_back(reply);
  }
  cases.push_back(many);

  for (const Case& c : cases) {
    Finished run = runWithInput(c.input);
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    EXPECT_EQ(run.lines(), c.replies) << c.what;
  }
}

// WeChat, its voice message bubble, and a banner that comes up while the recording runs.
Json recordingScene() {
  Json s = scene::desktop(
      {scene::wechat(scene::kWeChatPid, {scene::mainWindow(101)}), scene::notificationCenter()},
      {scene::window(101, scene::kWeChatPid, {100, 60, 900, 700}, "WeChat", "WeChat")});
  s["audio"] = {
      {"clips", Json::array({{{"rect", {420, 380, 120, 40}},
                              {"delay", 0.3},
                              {"tone", {{"hz", 1000}, {"amp", 0.5}, {"seconds", 0.5}}}}})}};
  s["timeline"] = Json::array(
      {scene::at(1.2, {scene::addOp("nc_win", scene::banner("b1", "Alice", "are you there?"))})});
  return s;
}

TEST(EndOfInputTest, ARecordingCutByEndOfInputFinishesAndUnmutesAndTheWatchStops) {
  // The real clock: the recording takes seconds, so timer ticks fall due behind it, and the
  // banner comes up before it ends.
  Agent agent({.scene = recordingScene(), .virtualClock = false});
  agent.send({{"cmd", "watch"}, {"id", 1}});
  agent.send({{"cmd", "record"}, {"x", 480}, {"y", 400}, {"id", 2}});
  agent.closeInput();

  std::vector<Json> lines;
  while (auto line = agent.readLine(20)) lines.push_back(*line);
  ASSERT_EQ(lines.size(), 2u) << Json(lines);
  EXPECT_EQ(lines[0], Json({{"ok", true}, {"re", 1}}));
  EXPECT_EQ(lines[1]["re"], 2);
  EXPECT_EQ(lines[1]["ok"], true) << lines[1];
  EXPECT_EQ(agent.wait(), 0);

  std::vector<Json> mutes;
  for (const Json& row : agent.effects("mute")) mutes.push_back(row["value"]);
  EXPECT_EQ(mutes, std::vector<Json>({true, false}));
}

}  // namespace
}  // namespace kemu::testing
