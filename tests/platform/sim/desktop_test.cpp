// Applications, windows, input and the pasteboard of the simulated desktop.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::platform::sim::testing {
namespace {

using kemu::testing::InProcess;
namespace scene = kemu::testing::scene;

const Pid kWeChat = 501;
const Pid kFinder = 300;

std::vector<int64_t> numbers(InProcess& sim) {
  std::vector<int64_t> out;
  for (const auto& w : sim.os().windows.onScreenWindows()) out.push_back(w.number.value_or(0));
  return out;
}

Json twoApps() {
  Json s = scene::desktop(
      {scene::wechat(), scene::finder()},
      {scene::window(1, kFinder, {0, 0, 10, 10}), scene::window(2, kWeChat, {0, 0, 10, 10}),
       scene::window(3, kFinder, {0, 0, 10, 10}), scene::window(4, kWeChat, {0, 0, 10, 10})});
  s["focus"] = kFinder;
  return s;
}

Pid focusedPid(InProcess& sim) {
  auto r = sim.ax().copyAttribute(sim.ax().systemWide(), "AXFocusedApplication");
  if (!r.ok() || !r.value) return -1;
  return *sim.ax().pidOf(*r.value->as<Element>()).value;
}

TEST(SimWorkspace, LookupsFollowTheScene) {
  Json s = scene::desktop({scene::wechat(), scene::app(7, "", "NoBundle"), scene::finder()});
  s["apps"][2]["policy"] = 1;
  s["apps"][2]["hidden"] = true;
  InProcess sim(s);
  auto& ws = sim.os().workspace;
  auto all = ws.runningApplications();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].pid, kWeChat);
  EXPECT_EQ(all[0].bundleUrl, "/Applications/WeChat.app");
  EXPECT_EQ(all[2].policy, 1);
  EXPECT_TRUE(all[2].hidden);
  EXPECT_EQ(ws.runningApplications("com.tencent.xinWeChat").size(), 1u);
  EXPECT_EQ(ws.runningApplications("com.tencent.xinwechat").size(), 0u);
  EXPECT_EQ(ws.runningApplications("").size(), 0u);
  EXPECT_FALSE(ws.runningApplication(9));
}

TEST(SimWorkspace, ActivationModes) {
  struct Case {
    Json activation;
    std::vector<bool> inFront;  // after each request
  };
  std::vector<Case> cases{
      {"obey", {true}}, {"ignore", {false, false}}, {Json{{"after", 2}}, {false, true}}};
  for (const auto& c : cases) {
    Json s = twoApps();
    s["apps"][0]["activation"] = c.activation;
    InProcess sim(s);
    for (size_t i = 0; i < c.inFront.size(); ++i) {
      if (i % 2 == 0) {
        sim.os().workspace.activate(kWeChat, 1);
      } else {
        sim.ax().setAttribute(sim.ax().application(kWeChat), "AXFrontmost", AxValue{true});
      }
      EXPECT_EQ(focusedPid(sim) == kWeChat, c.inFront[i]) << c.activation.dump() << " " << i;
    }
    if (c.inFront.back()) {
      EXPECT_EQ(numbers(sim), (std::vector<int64_t>{2, 4, 1, 3}));
    }
    EXPECT_EQ(sim.effects("activate")[0], (Json{{"t", sim.effects("activate")[0]["t"]},
                                                {"fx", "activate"},
                                                {"pid", kWeChat},
                                                {"options", 1}}));
  }
}

TEST(SimWorkspace, HidingPassesTheFocusOnAndUnhidingRestoresInPlace) {
  Json s = twoApps();
  s["focus"] = kWeChat;
  s["windows"][0]["kCGWindowLayer"] = 25;  // a Finder panel that never takes the focus
  InProcess sim(s);
  sim.os().workspace.hide(kWeChat);
  EXPECT_EQ(numbers(sim), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(focusedPid(sim), kFinder);
  EXPECT_TRUE(sim.os().workspace.runningApplication(kWeChat)->hidden);
  sim.os().workspace.unhide(kWeChat);
  EXPECT_EQ(numbers(sim), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(sim.effects("hide")[0]["pid"], kWeChat);
  EXPECT_EQ(sim.effects("unhide")[0]["pid"], kWeChat);

  Json alone = scene::desktop({scene::wechat()}, {scene::window(2, kWeChat, {0, 0, 1, 1})});
  alone["focus"] = kWeChat;
  InProcess single(alone);
  single.os().workspace.hide(kWeChat);
  EXPECT_EQ(focusedPid(single), -1);
}

TEST(SimWorkspace, OpeningCompletesAfterItsDelayAndFiresOpenRules) {
  Json s = twoApps();
  s["apps"][0]["open_delay"] = 0.5;
  s["apps"][0]["activation"] = "ignore";
  s["rules"] = Json::array({scene::rule({{"open", kWeChat}}, {scene::logOp("opened")})});
  InProcess sim(s);
  auto done = sim.os().clock.makeSignal();
  double start = sim.os().clock.now();
  sim.os().workspace.openApplication("/Applications/WeChat.app", [done] { done->signal(); });
  EXPECT_EQ(sim.effects("open")[0]["url"], "/Applications/WeChat.app");
  EXPECT_TRUE(done->wait(2.0));
  EXPECT_NEAR(sim.os().clock.now() - start, 0.5, 0.05);
  EXPECT_EQ(focusedPid(sim), kWeChat);
  EXPECT_EQ(sim.effects("note").size(), 1u);

  Json never = twoApps();
  never["apps"][0]["open_delay"] = nullptr;
  InProcess stuck(never);
  auto signal = stuck.os().clock.makeSignal();
  stuck.os().workspace.openApplication("/Applications/WeChat.app", [signal] { signal->signal(); });
  EXPECT_FALSE(signal->wait(5.0));
}

TEST(SimWindowServer, PointerIdleAndEvents) {
  Json s = scene::desktop();
  s["pointer"] = {700, 450};
  s["idle"] = 3.0;
  InProcess sim(s);
  auto& os = sim.os();
  EXPECT_EQ(os.windows.pointerLocation(), (Point{700, 450}));
  os.clock.sleep(2.0);
  EXPECT_NEAR(os.events.secondsSinceLastEvent(), 5.0, 0.05);
  os.events.postMouse(MouseEventType::kLeftDown, {10, 100}, MouseButton::kLeft, 2);
  EXPECT_EQ(os.windows.pointerLocation(), (Point{10, 100}));
  EXPECT_NEAR(os.events.secondsSinceLastEvent(), 0.0, 0.05);
  os.events.postMouse(MouseEventType::kRightUp, {20, 30}, MouseButton::kRight, std::nullopt);
  os.events.postMouse(MouseEventType::kMoved, {5, 6}, MouseButton::kLeft, std::nullopt);
  os.events.postKey(Key::kReturn, true, {Modifier::kCommand}, 90);
  os.events.postKey(Key::kReturn, false, {}, std::nullopt);
  os.events.postScroll(-3);
  auto strip = [](Json row) {
    row.erase("t");
    return row;
  };
  auto rows = sim.effects();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(strip(rows[0]), (Json{{"fx", "mouse"},
                                  {"type", "down"},
                                  {"button", 0},
                                  {"x", 10.0},
                                  {"y", 100.0},
                                  {"state", 2}}));
  EXPECT_EQ(strip(rows[1]),
            (Json{{"fx", "mouse"}, {"type", "up"}, {"button", 1}, {"x", 20.0}, {"y", 30.0}}));
  EXPECT_EQ(strip(rows[2])["type"], "move");
  EXPECT_EQ(strip(rows[3]),
            (Json{{"fx", "key"}, {"code", 36}, {"down", true}, {"flags", 0x100000}, {"to", 90}}));
  EXPECT_EQ(strip(rows[4])["to"], "hid");
  EXPECT_EQ(strip(rows[5]), (Json{{"fx", "scroll"}, {"dy", -3}, {"x", 5.0}, {"y", 6.0}}));

  Json blind = scene::desktop();
  blind["screens"] = Json::array();
  blind["pointer"] = {1, 2};
  InProcess noScreen(blind);
  EXPECT_EQ(noScreen.os().windows.pointerLocation(), (Point{1, 2}));
}

TEST(SimPasteboard, WritesClearsAndCounts) {
  Json s = scene::desktop();
  s["pasteboard"] = {{"count", 4},
                     {"types", {"public.utf8-plain-text"}},
                     {"text", "hi"},
                     {"data", {{"public.tiff", {{"b64", "AAEC"}}}}}};
  InProcess sim(s);
  auto& pb = sim.os().pasteboard;
  EXPECT_EQ(pb.changeCount(), 4);
  EXPECT_EQ(pb.text(), "hi");
  EXPECT_EQ(pb.data("public.tiff"), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(pb.clear(), 5);
  EXPECT_FALSE(pb.text());
  EXPECT_TRUE(pb.types().empty());
  EXPECT_TRUE(pb.setText("yo"));
  EXPECT_EQ(pb.types(), (std::vector<std::string>{"public.utf8-plain-text"}));
  EXPECT_TRUE(pb.writeFiles({"a.txt", "/tmp/b.txt"}));
  EXPECT_EQ(pb.changeCount(), 7);
  EXPECT_EQ(pb.types(), (std::vector<std::string>{"public.file-url"}));
  auto cwd = std::filesystem::current_path().string();
  EXPECT_EQ(pb.files(), (std::vector<std::string>{cwd + "/a.txt", "/tmp/b.txt"}));
  auto rows = sim.effects("pasteboard");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["op"], "clear");
  EXPECT_EQ(rows[1]["value"], "yo");
  EXPECT_EQ(rows[2]["value"], (Json{cwd + "/a.txt", "/tmp/b.txt"}));

  Json locked = scene::desktop();
  locked["pasteboard"] = {{"write", false}, {"text", "kept"}};
  InProcess refusing(locked);
  auto& rp = refusing.os().pasteboard;
  EXPECT_FALSE(rp.setText("new"));
  EXPECT_FALSE(rp.writeFiles({"/x"}));
  EXPECT_EQ(rp.changeCount(), 2);
  EXPECT_EQ(rp.text(), "kept");
}

// The scene names a version; what the agent sees is what that version offers. The two readings
// differ on purpose where the version is odd ("14beta", a five-digit major).
TEST(SimSystem, CapabilitiesFollowTheSceneVersion) {
  constexpr auto kShareable = WindowCapture::kShareable;
  constexpr auto kImmediate = WindowCapture::kImmediate;
  struct Case {
    const char* os;
    WindowCapture capture;
    bool audio;
  } cases[] = {
      {"14.0", kShareable, true},     {"14", kShareable, true},
      {"14.4.1", kShareable, true},   {"15.1", kShareable, true},
      {"13.5", kImmediate, true},     {"13", kImmediate, true},
      {"12.6", kImmediate, false},    {"12.7.4", kImmediate, false},
      {"", kImmediate, false},        {"14beta", kImmediate, true},
      {"v14", kImmediate, false},     {"-14.0", kImmediate, false},
      {"99999.1", kShareable, false}, {"10000000000.0", kImmediate, false},
  };
  for (const Case& c : cases) {
    Json s = scene::desktop();
    s["os"] = c.os;
    Capabilities got = InProcess(s).os().system.capabilities();
    EXPECT_EQ(got.windowCapture, c.capture) << c.os;
    EXPECT_EQ(got.applicationAudio, c.audio) << c.os;
  }
}

TEST(SimSystem, CapabilitiesAndMute) {
  Json s = scene::desktop();
  s["os"] = "12.6";
  s["audio"] = {{"mute", nullptr}};
  InProcess sim(s);
  EXPECT_EQ(sim.os().system.capabilities().windowCapture, WindowCapture::kImmediate);
  EXPECT_FALSE(sim.os().system.capabilities().applicationAudio);
  EXPECT_FALSE(sim.os().audio.outputMuted());
  EXPECT_TRUE(sim.effects("mute").empty());
  sim.os().audio.setOutputMuted(true);
  EXPECT_EQ(sim.effects("mute")[0]["value"], true);

  InProcess flag(scene::desktop());
  flag.os().audio.setOutputMuted(true);
  EXPECT_EQ(flag.os().audio.outputMuted(), std::optional<bool>(true));
}

}  // namespace
}  // namespace kemu::platform::sim::testing
