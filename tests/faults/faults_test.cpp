// Faults injected through scenes: platform services that fail, never answer, or lose elements
// while a command walks them. Each case runs one command between two scroll events on a line-mode
// agent in virtual time; the scrolls' log rows bound how long the command took, and the second
// one's reply shows the agent still serves requests.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "notify/notify_scene.h"
#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

// WeChat in front with its main window, and Finder.
Json wechatScene() {
  Json s = scene::desktop(
      {scene::wechat(scene::kWeChatPid, {scene::mainWindow(101)}), scene::finder()},
      {scene::window(101, scene::kWeChatPid, {100, 60, 900, 700}, "WeChat", "WeChat")});
  s["focus"] = scene::kWeChatPid;
  return s;
}

struct Fault {
  const char* name;
  std::function<void(Json&)> inject;
  Json request;
  // Members the reply must have, with these values.
  Json expect;
  // The longest the command may take, in virtual seconds: the waits its own time-outs allow.
  double limit;
  // Requests that come first, such as a listing that makes a notification known.
  std::vector<Json> first = {};
};

void PrintTo(const Fault& fault, std::ostream* os) {
  *os << fault.name;
}

const Json kCapture = {{"cmd", "capture"}};
const Json kRecord = {{"cmd", "record"}, {"x", 480}, {"y", 400}, {"seconds", 1}};
const Json kNoCapture = {{"ok", false}, {"error", "no_capture"}};
const Json kReply = {{"cmd", "reply"}, {"key", "k1"}, {"text", "hi"}};
const std::vector<Json> kListed = {{{"cmd", "notifs"}}};

// Notification Center with WeChat banner "b1" (key "k1") whose reply action adds the field
// "b1_field" and whose Return sends; `more` rules come first.
void replyBanner(Json& s, std::vector<Json> more) {
  s["apps"].push_back(scene::notificationCenter({notifs::wechatBanner("b1", "k1")}));
  Json field = scene::withId(scene::element("AXTextField", {{"AXValue", ""}}), "b1_field");
  more.push_back(scene::rule({{"action", notifs::kReplyAction}, {"el", "b1"}},
                             {scene::addOp("b1", field)}, true));
  more.push_back(scene::rule({{"key", 36}, {"to", scene::kNotificationCenterPid}},
                             {scene::removeOp("b1")}, true));
  s["rules"] = std::move(more);
  s["focus"] = scene::kFinderPid;
}

const Fault kFaults[] = {
    // Screenshots: one 5-second deadline covers the content request and the screenshot.
    {"ContentNeverArrives",
     [](Json& s) {
       s["shareable"] = {{"delay", nullptr}};
     },
     kCapture, kNoCapture, 5.0},
    {"ContentRefused",
     [](Json& s) {
       s["shareable"] = {{"deliver", false}, {"error", "user declined"}};
     },
     kCapture, kNoCapture, 0.1},
    {"ContentFailsLate",
     [](Json& s) {
       s["shareable"] = {{"deliver", false}, {"error", "boom"}, {"delay", 3.0}};
     },
     kCapture, kNoCapture, 3.1},
    {"ScreenshotNeverCompletes", [](Json& s) { s["windows"][0]["capture_delay"] = nullptr; },
     kCapture, kNoCapture, 5.0},
    {"ScreenshotAfterTheDeadline", [](Json& s) { s["windows"][0]["capture_delay"] = 30.0; },
     kCapture, kNoCapture, 5.0},
    {"WindowWithoutPixels", [](Json& s) { s["windows"][0].erase("image"); }, kCapture, kNoCapture,
     0.1},
    {"WindowGoneBeforeTheScreenshot",
     [](Json& s) {
       s["shareable"] = {{"delay", 0.5}};
       s["timeline"] = Json::array({scene::at(0.2, {{{"op", "window_remove"}, {"number", 101}}})});
     },
     kCapture, kNoCapture, 5.0},
    // Audio: 6 s of set-up at most, 0.3 s before the click, 4 s of listening for a message of
    // one second, one more poll, 3 s to stop.
    {"AudioSetUpNeverCompletes",
     [](Json& s) {
       s["audio"] = {{"setup_delay", nullptr}};
     },
     kRecord,
     {{"ok", false}, {"error", "silent"}},
     6.0 + 0.3 + 4.0 + 0.2 + 3.0},
    {"AudioNeverStarts",
     [](Json& s) {
       s["audio"] = {{"start_error", "device busy"}};
     },
     kRecord,
     {{"ok", false}, {"error", "capture_failed"}, {"detail", "device busy"}},
     0.1},
    {"AudioOutputRefused",
     [](Json& s) {
       s["audio"] = {{"add_error", "no output"}};
     },
     kRecord,
     {{"ok", false}, {"error", "capture_failed"}, {"detail", "no output"}},
     0.1},
    {"AudioContentNeverArrives",
     [](Json& s) {
       s["shareable"] = {{"delay", nullptr}};
     },
     kRecord,
     {{"ok", false}, {"error", "silent"}},
     6.0 + 0.3 + 4.0 + 0.2 + 3.0},
    {"AudioContentRefused",
     [](Json& s) {
       s["shareable"] = {{"deliver", false}};
     },
     kRecord,
     {{"ok", false}, {"error", "capture_failed"}, {"detail", "no_content"}},
     0.1},
    // The pasteboard.
    {"PasteboardRefusesText",
     [](Json& s) {
       s["pasteboard"] = {{"write", false}};
     },
     {{"cmd", "clip_text"}, {"text", "hi"}},
     {{"ok", false}},
     0.1},
    {"PasteboardRefusesFiles",
     [](Json& s) {
       s["pasteboard"] = {{"write", false}};
     },
     {{"cmd", "clip_files"}, {"paths", {"/tmp/a"}}},
     {{"ok", false}},
     0.1},
    // Accessibility: every call refused, reads that fail, elements that go away mid-command.
    {"UntrustedPlace",
     [](Json& s) { s["trusted"] = false; },
     {{"cmd", "place"}},
     {{"ok", false}},
     0.5},
    {"UntrustedCloseWindow",
     [](Json& s) { s["trusted"] = false; },
     {{"cmd", "close_window"}, {"f", {100, 60, 900, 700}}},
     {{"ok", false}},
     0.5},
    {"UntrustedActivate",
     [](Json& s) { s["trusted"] = false; },
     {{"cmd", "activate"}},
     {{"ok", true}},
     4 * 8 * 0.1 + 3.0 + 0.5},
    {"WindowReadsFail",
     [](Json& s) {
       Json& win = s["apps"][0]["ax"]["children"][0];
       win["AXPosition"] = scene::error(-25204);
       win["AXSize"] = scene::error(-25204);
     },
     {{"cmd", "place"}},
     {{"ok", false}},
     0.5},
    {"WindowElementVanishesWhileActivating",
     [](Json& s) {
       s["focus"] = scene::kFinderPid;
       s["apps"][0]["activation"] = "ignore";
       s["timeline"] = Json::array({scene::at(0.15, {scene::removeOp("wechat_main")})});
     },
     {{"cmd", "activate"}},
     {{"ok", false}, {"error", "not_front"}},
     4.0 + 3.0 + 3.2 + 0.5},
    {"WeChatQuitsWhileActivating",
     [](Json& s) {
       s["focus"] = scene::kFinderPid;
       s["apps"][0]["activation"] = "ignore";
       s["timeline"] = Json::array({scene::at(
           0.15, {{{"op", "window_remove"}, {"number", 101}}, scene::removeOp("wechat_main")})});
     },
     {{"cmd", "activate"}},
     {{"ok", false}, {"error", "not_front"}},
     4.0 + 3.0 + 3.2 + 0.5},
    {"LaunchNeverCompletes",
     [](Json& s) {
       s["focus"] = scene::kFinderPid;
       s["apps"][0]["activation"] = "ignore";
       s["apps"][0]["open_delay"] = nullptr;
       s["apps"][0]["ax"]["children"] = Json::array();
       s["windows"] = Json::array();
     },
     {{"cmd", "activate"}},
     {{"ok", false}, {"error", "not_front"}},
     4.0 + 3.0 + 3.2 + 0.5},
    {"CloseButtonVanishesBeforeThePress",
     [](Json& s) {
       s["timeline"] = Json::array({scene::at(0.0, {scene::removeOp("wechat_main_close")})});
     },
     {{"cmd", "close_window"}, {"f", {100, 60, 900, 700}}},
     {{"ok", false}, {"ax", -25202}},
     0.5},
    // The reply flow losing its elements: 25 polls of 0.1 s for the field, 0.25 s to settle, two
    // rounds of 25 polls for the banner to go, the key press and restoring the front.
    {"BannerVanishesWhenReplyIsPressed",
     [](Json& s) {
       replyBanner(s, {scene::rule({{"action", notifs::kReplyAction}, {"el", "b1"}},
                                   {scene::removeOp("b1")}, true)});
     },
     kReply,
     {{"ok", false}, {"error", "no_field"}},
     2.5 + 0.5,
     kListed},
    {"FieldVanishesOnceWritten",
     [](Json& s) {
       replyBanner(s, {scene::rule({{"set", "AXValue"}, {"el", "b1_field"}},
                                   {scene::removeOp("b1_field")}, true)});
     },
     kReply,
     {{"ok", false}, {"error", "text_mismatch"}},
     0.1 + 0.25 + 0.5,
     kListed},
    {"BannerVanishesBeforeTheReply",
     [](Json& s) {
       replyBanner(s, {});
       s["timeline"] = Json::array({scene::at(0.01, {scene::removeOp("b1")})});
     },
     kReply,
     {{"ok", false}, {"error", "no_notif"}},
     0.5,
     kListed},
    // Dumps and paths through elements that are gone while others still name them.
    {"TreeWalksIntoAGoneElement",
     [](Json& s) {
       Json kept = scene::withId(scene::element("AXGroup"), "kept");
       Json gone = scene::withId(scene::element("AXButton"), "gone");
       kept["children"] = Json::array({gone});
       Json& win = s["apps"][0]["ax"]["children"][0];
       win["children"].push_back(kept);
       win["AXChildren"] = scene::refs({"wechat_main_close", "kept", "gone"});
       s["timeline"] = Json::array({scene::at(0.0, {scene::removeOp("gone")})});
     },
     {{"cmd", "tree"}},
     {{"ok", true}},
     0.5},
    {"PathThroughAGoneElement",
     [](Json& s) {
       s["timeline"] = Json::array({scene::at(0.0, {scene::removeOp("wechat_main")})});
     },
     {{"cmd", "attrs"}, {"path", {0, 0}}},
     {{"ok", false}, {"error", "no element"}},
     0.5},
    {"ElementReadsFailWhileDumping",
     [](Json& s) {
       Json& win = s["apps"][0]["ax"]["children"][0];
       win["AXChildren"] = scene::error(-25204);
       win["AXRole"] = scene::error(-25204);
     },
     {{"cmd", "tree"}},
     {{"ok", true}},
     0.5},
};

class FaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTest, AnswersWithinItsTimeOutsAndKeepsServing) {
  const Fault& fault = GetParam();
  Json s = wechatScene();
  fault.inject(s);
  Agent agent({.scene = s});
  for (const Json& request : fault.first) agent.request(request);
  const Json scroll = {{"cmd", "scroll"}, {"x", 5}, {"y", 5}, {"dy", 1}};
  ASSERT_EQ(agent.request(scroll)["ok"], true);
  Json reply = agent.request(fault.request, 60);
  ASSERT_EQ(agent.request(scroll)["ok"], true) << "the agent stopped serving";
  for (auto& [key, value] : fault.expect.items()) {
    EXPECT_EQ(reply[key], value) << key << " in " << reply.dump();
  }
  if (reply["ok"] == false && !fault.expect.contains("error") && reply.contains("error")) {
    EXPECT_TRUE(reply["error"].is_string()) << reply.dump();
  }
  auto scrolls = agent.effects("scroll");
  ASSERT_EQ(scrolls.size(), 2u);
  double took = scrolls[1]["t"].get<double>() - scrolls[0]["t"].get<double>();
  // Virtual time adds the wall clock too; a loaded machine gets a little room.
  EXPECT_LE(took, fault.limit + 0.5) << reply.dump();
}

INSTANTIATE_TEST_SUITE_P(Scenes, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kemu::testing
