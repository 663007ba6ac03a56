// The protocol spine through the real binary: framing, both modes, "id" echo and bad input.
#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace kemu::testing {
namespace {

const Json kUnknown = {{"ok", false}, {"error", "unknown command"}};

TEST(OneShotTest, AnswersOneLineWithoutReAndExitsZero) {
  struct Case {
    std::string argument;
    std::vector<std::string> extra;
  };
  for (const Case& c : std::vector<Case>{{R"({"cmd":"nope","id":7})", {}},
                                         {"not json", {}},
                                         {"", {}},
                                         {"[1,2]", {"more", "args"}}}) {
    Finished run = runOneShot(c.argument, {}, c.extra);
    EXPECT_EQ(run.status, 0) << c.argument;
    EXPECT_EQ(run.err, "") << c.argument;
    ASSERT_EQ(run.lines().size(), 1u) << run.out;
    EXPECT_EQ(run.lines()[0], kUnknown) << c.argument;
  }
}

TEST(LineModeTest, EchoesIdUnchanged) {
  Agent agent;
  for (const char* id : {"7", "\"seven\"", "null", "{\"a\":[1,{}]}", "-0.0", "0.1", "1e300",
                         "18446744073709551615", "-9223372036854775808", "true"}) {
    agent.sendLine(std::string(R"({"cmd":"nope","id":)") + id + "}");
    auto line = agent.readLine();
    ASSERT_TRUE(line) << id;
    Json expected = kUnknown;
    expected["re"] = Json::parse(id);
    EXPECT_EQ(*line, expected) << id;
  }
}

TEST(LineModeTest, HugeIntegerIdComesBackDigitForDigit) {
  Agent agent;
  agent.sendLine(R"({"id":123456789012345678901234567890,"cmd":"x"})");
  auto line = agent.readRawLine();
  ASSERT_TRUE(line);
  EXPECT_NE(line->find(R"("re":123456789012345678901234567890)"), std::string::npos) << *line;
}

TEST(LineModeTest, UnreadableLinesGetTheEmptyRequestsAnswer) {
  Agent agent;
  std::string nested(100000, '[');
  std::string bad[] = {
      "",
      "   ",
      "not json",
      "[1,2,3]",
      "\"just a string\"",
      std::string("{\"cmd\":\"x\",\"id\":1,\"s\":\"\xff\xfe\"}"),
      std::string("{\"id\":1,\0\"cmd\":\"x\"}", 20),
      R"({"id":1e400,"cmd":"x"})",
      nested,
      nested + std::string(100000, ']'),
      R"({"id":1,"cmd":"x")",
  };
  for (const std::string& line : bad) {
    agent.sendLine(line);
    auto reply = agent.readLine();
    ASSERT_TRUE(reply) << line.substr(0, 40);
    EXPECT_EQ(*reply, kUnknown) << line.substr(0, 40);
  }
  // And the next request is answered as usual.
  EXPECT_EQ(agent.request({{"cmd", "x"}}), kUnknown);
}

TEST(LineModeTest, CommandNamesAreExact) {
  Agent agent;
  for (Json cmd : {Json(nullptr), Json(5), Json::array({"watch"}), Json(""), Json("WATCH"),
                   Json(" tree"), Json("close_windows")}) {
    EXPECT_EQ(agent.request({{"cmd", cmd}}), kUnknown) << cmd;
  }
  EXPECT_EQ(agent.request(Json::object()), kUnknown);
}

TEST(LineModeTest, FiftyMegabyteLineIsAnsweredAndLaterRequestsToo) {
  Agent agent;
  std::string big = R"({"cmd":"x","id":1,"pad":")" + std::string(50 << 20, 'a') + "\"}";
  agent.sendLine(big);
  auto reply = agent.readLine(60);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["re"], 1);
  EXPECT_EQ(agent.request({{"cmd", "y"}}), kUnknown);
}

TEST(LineModeTest, RepliesKeepRequestOrder) {
  Agent agent;
  for (int i = 0; i < 200; ++i) agent.send({{"cmd", "x"}, {"id", i}});
  for (int i = 0; i < 200; ++i) {
    auto line = agent.readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)["re"], i);
  }
}

TEST(LineModeTest, EndOfInputAnswersTheLastRequestThenExitsZero) {
  Agent agent;
  agent.sendRaw(R"({"cmd":"x","id":1})");
  agent.closeInput();
  Json expected = kUnknown;
  expected["re"] = 1;
  EXPECT_EQ(agent.readLine(), expected);
  EXPECT_EQ(agent.wait(), 0);
}

TEST(LineModeTest, ClosedOutputDoesNotEndTheAgentBeforeItsInput) {
  Agent agent;
  agent.closeOutput();
  for (int i = 0; i < 100; ++i) agent.send({{"cmd", "x"}, {"id", i}});
  EXPECT_EQ(agent.wait(0.5), -1);  // still reading
  agent.closeInput();
  EXPECT_EQ(agent.wait(), 0);
}

TEST(LineModeTest, NoOutputWhileIdle) {
  // Timer ticks with the watch off write nothing.
  Agent agent({.virtualClock = false});
  EXPECT_FALSE(agent.readLine(1.6));
}

}  // namespace
}  // namespace kemu::testing
