// Input and output at their edges: input that ends while a command runs, a controller that stops
// reading, and request lines of tens of megabytes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/scene.h"

// AddressSanitizer's allocator holds freed memory back on purpose, so resident memory says nothing
// about the agent's own there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace kemu::testing {
namespace {

TEST(InputEndsTest, WhileACommandWaitsItAndTheRequestsBehindItAreAnsweredThenTheAgentExitsZero) {
  // On the real clock the capture waits its whole 5 seconds for content that never comes.
  Json s = scene::wechatDesktop();
  s["shareable"] = {{"delay", nullptr}};
  Agent agent({.scene = s, .virtualClock = false});
  EXPECT_EQ(agent.request({{"cmd", "mouse"}})["ok"], true);
  agent.send({{"cmd", "capture"}, {"id", 1}});
  agent.send({{"cmd", "mouse"}, {"id", 2}});
  agent.closeInput();
  for (int id : {1, 2}) {
    auto reply = agent.readLine(10);
    ASSERT_TRUE(reply) << id;
    EXPECT_EQ((*reply)["re"], id);
  }
  EXPECT_FALSE(agent.readLine(1));
  EXPECT_EQ(agent.wait(), 0);
}

TEST(OutputClosedTest, LargeRepliesToNobodyDoNotStopTheReading) {
  // Each capture reply is megabytes that can no longer be written anywhere.
  Agent agent({.scene = scene::wechatDesktop()});
  EXPECT_EQ(agent.request({{"cmd", "mouse"}})["ok"], true);
  agent.closeOutput();
  for (int i = 0; i < 5; ++i) agent.send({{"cmd", "capture"}, {"id", i}});
  for (int i = 0; i < 1000; ++i) agent.send({{"cmd", "clip_get"}, {"id", i}});
  EXPECT_EQ(agent.wait(1.0), -1);  // still reading
  agent.closeInput();
  EXPECT_EQ(agent.wait(), 0);
}

TEST(HugeLineTest, SixtyMegabytesAreAnsweredAndTheirMemoryGoesBack) {
  Agent agent;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(agent.request({{"cmd", "mouse"}})["ok"], true);
  const long before = residentKb(agent.pid());
  ASSERT_GT(before, 0);
  {
    std::string big =
        R"({"cmd":"clip_text","id":"big","text":")" + std::string(60 << 20, 'a') + "\"}";
    agent.sendLine(big);
  }
  auto reply = agent.readLine(120);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["re"], "big");
  EXPECT_EQ((*reply)["ok"], true);
  // The text is on the pasteboard now: clearing it lets that copy go too.
  EXPECT_EQ(agent.request({{"cmd", "clip_clear"}})["ok"], true);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(agent.request({{"cmd", "mouse"}})["ok"], true);
  if (kSanitized) GTEST_SKIP() << "resident memory is the sanitizer's";
  const long after = residentKb(agent.pid());
  // Near where it was: far below even one copy of the line.
  EXPECT_LT(after - before, 20 * 1024) << "before " << before << " kB, after " << after << " kB";
}

TEST(HugeLineTest, ALineLongerThanSixtyFourMebibytesIsUnreadableAndTheNextOneIsRead) {
  // A request that would be valid, and would set the pasteboard, were it not so long.
  const std::string tooLong =
      R"({"cmd":"clip_text","id":"big","text":")" + std::string(100 << 20, 'a') + "\"}";
  struct Case {
    const char* what;
    std::string tail;  // what follows the long line
  };
  for (const Case& c : std::vector<Case>{
           {"with its line feed", "\n"},
           {"as the last line, without one", ""},
       }) {
    Agent agent({.scene = scene::desktop()});
    agent.sendRaw(tooLong + c.tail);
    if (c.tail.empty()) agent.closeInput();
    auto reply = agent.readLine(120);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(*reply, Json({{"ok", false}, {"error", "unknown command"}})) << c.what;
    if (!c.tail.empty()) {
      EXPECT_EQ(agent.request({{"cmd", "clip_get"}}), Json({{"ok", true}, {"text", ""}})) << c.what;
    }
    agent.closeInput();
    EXPECT_EQ(agent.wait(), 0) << c.what;
    EXPECT_TRUE(agent.effects("pasteboard").empty()) << c.what;
  }
}

}  // namespace
}  // namespace kemu::testing
