// SIGTERM, SIGINT and SIGHUP through the real binary: the agent puts back the mute a recording
// set, exits with 128 + the signal, and a second signal ends it at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

// A voice message that plays for a minute: the recording listens until its limit, 13 s.
Json longMessageScene() {
  Json s = scene::wechatDesktop();
  s["audio"] = {
      {"clips", Json::array({{{"rect", {420, 380, 120, 40}},
                              {"delay", 0.3},
                              {"tone", {{"hz", 1000}, {"amp", 0.5}, {"seconds", 60}}}}})}};
  return s;
}

std::vector<Json> muteWrites(const Agent& agent) {
  std::vector<Json> values;
  for (const Json& row : agent.effects("mute")) values.push_back(row["value"]);
  return values;
}

const std::vector<int> kEndSignals{SIGTERM, SIGINT, SIGHUP};

TEST(EndSignalsTest, AnIdleAgentExitsWith128PlusTheSignal) {
  for (int sig : kEndSignals) {
    Agent agent;
    EXPECT_EQ(agent.request({{"cmd", "mouse"}})["ok"], true);
    agent.signal(sig);
    EXPECT_EQ(agent.wait(), 128 + sig) << sig;
    EXPECT_FALSE(agent.killedBySignal()) << sig;
  }
}

TEST(EndSignalsTest, DuringARecordingTheMuteItSetIsPutBackOnce) {
  for (int sig : kEndSignals) {
    // The real clock, so that the recording is still listening when the signal comes.
    Agent agent({.scene = longMessageScene(), .virtualClock = false});
    agent.send({{"cmd", "record"}, {"x", 480}, {"y", 400}, {"id", 1}});
    while (muteWrites(agent).empty()) {
      ASSERT_EQ(agent.wait(0.01), -1) << "ended before muting";
    }
    agent.signal(sig);
    EXPECT_EQ(agent.wait(), 128 + sig) << sig;
    EXPECT_FALSE(agent.killedBySignal()) << sig;
    EXPECT_EQ(muteWrites(agent), std::vector<Json>({true, false})) << sig;
    EXPECT_FALSE(agent.readLine(0.1)) << "the recording was cut, not answered";
  }
}

TEST(EndSignalsTest, ARecordingThatDidNotMuteLeavesTheMuteAlone) {
  struct Case {
    const char* what;
    Json mute;  // the device's flag
    Json request;
  };
  for (const Case& c : std::vector<Case>{
           {"already muted", true, {{"cmd", "record"}, {"x", 480}, {"y", 400}}},
           {"asked not to mute",
            false,
            {{"cmd", "record"}, {"x", 480}, {"y", 400}, {"mute", false}}},
       }) {
    Json s = longMessageScene();
    s["audio"]["mute"] = c.mute;
    Agent agent({.scene = s, .virtualClock = false});
    agent.send(c.request);
    // The button goes down 0.3 s after the mute would have been set.
    while (agent.effects("mouse").empty()) ASSERT_EQ(agent.wait(0.01), -1) << c.what;
    agent.signal(SIGTERM);
    EXPECT_EQ(agent.wait(), 128 + SIGTERM) << c.what;
    std::vector<Json> expected;
    if (c.mute == true) expected.push_back(true);  // the recording's own write, nothing after
    EXPECT_EQ(muteWrites(agent), expected) << c.what;
  }
}

TEST(EndSignalsTest, ASecondSignalEndsTheAgentAtOnce) {
  // Nobody reads the agent's output: a reply of a megabyte fills the pipe and is stuck in the
  // middle of its line, so the first signal waits for that line to finish.
  Agent agent;
  EXPECT_EQ(agent.request({{"cmd", "clip_text"}, {"text", std::string(1 << 20, 'a')}})["ok"], true);
  // From an empty pipe, so that the line fills it to its very capacity.
  agent.send({{"cmd", "clip_get"}});
  while (!agent.outputPipeFull()) ASSERT_EQ(agent.wait(0.01), -1);
  agent.signal(SIGHUP);
  EXPECT_EQ(agent.wait(0.2), -1) << "the first signal did not wait for the line";
  // SIGHUP is the lowest of the three: even had both been pending at once, it would come first.
  agent.signal(SIGTERM);
  EXPECT_EQ(agent.wait(), 128 + SIGTERM);
  EXPECT_FALSE(agent.killedBySignal());
}

}  // namespace
}  // namespace kemu::testing
