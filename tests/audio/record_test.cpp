// The recorder in-process against a fake desktop: the set-up and its failures, the listening's
// timing, the mute, and completions or buffers that come too late.
#include "audio/record.h"

#include <gtest/gtest.h>

#include "audio/fake_desktop.h"

namespace kemu::testing {
namespace {

using audio::cmdRecord;

const Json kAt = {{"cmd", "record"}, {"x", 420}, {"y", 400}};

Json with(Json request, const Json& more) {
  request.update(more);
  return request;
}

// A tone of constant level from `delay` seconds after the click, for `length` seconds.
std::function<float(double)> burst(double delay, double length, float level = 0.5f) {
  return [=](double since) { return since >= delay && since < delay + length ? level : 0.0f; };
}

TEST(RecordTest, ListeningEndsAsTheSoundAndTheLimitsSay) {
  // Listening starts 0.15 s after the button goes down (the rest of the click).
  struct Case {
    const char* what;
    double seconds;
    std::function<float(double)> sound;
    bool ok;
    double stopFrom, stopTo;  // the stop, in seconds after the button went down
  };
  const auto always = [](double) { return 0.5f; };
  for (const Case& c : std::vector<Case>{
           {"nothing plays: silent after four seconds", 10, burst(0, 0), false, 4.1, 4.4},
           {"endless sound: the limit of seconds + 3", 10, always, true, 13.1, 13.4},
           {"half a second, then quiet", 10, burst(0.3, 0.5), true, 2.1, 2.7},
           {"a blip, short message: 1.5 s of quiet suffices", 1, burst(0, 0.2), true, 1.9, 2.0},
           {"a blip, long message: two seconds at least", 10, burst(0, 0.2), true, 2.1, 2.4},
           {"short message that never ends: the limit is 4 s", 1, always, true, 4.1, 4.4},
       }) {
    FakeDesktop desktop;
    desktop.sound = c.sound;
    Json reply = cmdRecord(desktop.ctx, with(kAt, {{"seconds", c.seconds}}));
    EXPECT_EQ(reply["ok"], c.ok) << c.what << reply;
    ASSERT_TRUE(desktop.downAt) << c.what;
    ASSERT_EQ(desktop.stops.size(), 1u) << c.what;
    double stop = desktop.stops[0] - *desktop.downAt;
    EXPECT_GT(stop, c.stopFrom) << c.what;
    EXPECT_LT(stop, c.stopTo) << c.what;

    auto bytes = static_cast<int64_t>(desktop.samplesDelivered * 2);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(reply["seconds"].get<double>(), static_cast<double>(bytes) / 32000)
          << c.what;
      EXPECT_EQ(reply["peak"], 16383) << c.what;
      // Base64 of the 44-byte header and every byte captured.
      EXPECT_EQ(reply["wav"].get<std::string>().size(), (44 + bytes + 2) / 3 * 4) << c.what;
    } else {
      EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "silent"}, {"peak", 0}, {"bytes", bytes}}))
          << c.what;
    }
  }
}

TEST(RecordTest, LoudMeansBeyond600EitherWay) {
  for (int noise : {600, 601}) {
    FakeDesktop desktop;
    desktop.noise = noise;
    Json reply = cmdRecord(desktop.ctx, with(kAt, {{"seconds", 1}}));
    EXPECT_EQ(reply["ok"], noise == 601) << noise;
    EXPECT_EQ(reply["peak"], noise);
  }
}

TEST(RecordTest, SetsUpTheStreamForWeChatAloneThenClicksOnce) {
  FakeDesktop desktop;
  desktop.sound = burst(0.2, 0.5);
  Json reply = cmdRecord(desktop.ctx, kAt);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(desktop.config.display, 1u);
  EXPECT_EQ(desktop.config.application, FakeDesktop::kWeChat);
  EXPECT_EQ(desktop.config.sampleRate, 16000);
  EXPECT_EQ(desktop.config.channels, 1);
  EXPECT_TRUE(desktop.config.excludesCurrentProcess);
  EXPECT_EQ(desktop.clicks, 1);
  // 50 ms of set-up, 300 ms of pause, then the click's 60 ms move.
  ASSERT_EQ(desktop.starts.size(), 1u);
  EXPECT_NEAR(*desktop.downAt - desktop.starts[0], 0.05 + 0.3 + 0.06, 1e-9);
}

TEST(RecordTest, MutesOnlyWhatItFindsAudibleAndRestoresIt) {
  struct Case {
    const char* what;
    std::optional<bool> deviceMuted;
    Json mute;  // the request's "mute"; null: absent
    bool sound;
    std::vector<bool> sets;
    std::optional<bool> after;
  };
  for (const Case& c : std::vector<Case>{
           {"muted for the recording, on ok", false, nullptr, true, {true, false}, false},
           {"muted for the recording, on silent", false, true, false, {true, false}, false},
           {"already muted stays muted", true, true, true, {true}, true},
           {"mute false leaves the device alone", false, false, true, {}, false},
           {"a mistyped mute is the default", false, "no", true, {true, false}, false},
           {"a device without the flag", std::nullopt, true, true, {}, std::nullopt},
       }) {
    FakeDesktop desktop;
    desktop.muted = c.deviceMuted;
    if (c.sound) desktop.sound = burst(0.3, 0.5);
    Json request = kAt;
    if (!c.mute.is_null()) request["mute"] = c.mute;
    Json reply = cmdRecord(desktop.ctx, request);
    EXPECT_EQ(reply["ok"], c.sound) << c.what;
    std::vector<bool> sets;
    for (auto [when, value] : desktop.muteSets) sets.push_back(value);
    EXPECT_EQ(sets, c.sets) << c.what;
    EXPECT_EQ(desktop.muted, c.after) << c.what;
    if (c.sets.size() == 2) {
      // Muted before the click, unmuted after the capture stopped.
      EXPECT_LT(desktop.muteSets[0].first, *desktop.downAt) << c.what;
      EXPECT_GE(desktop.muteSets[1].first, desktop.stops.at(0)) << c.what;
    }
  }
}

TEST(RecordTest, UnmutesAndStopsWhenTheClickFails) {
  FakeDesktop desktop;
  desktop.clickThrows = true;
  EXPECT_THROW(cmdRecord(desktop.ctx, kAt), std::runtime_error);
  ASSERT_EQ(desktop.muteSets.size(), 2u);
  EXPECT_EQ(desktop.muted, false);
  EXPECT_EQ(desktop.stops.size(), 1u);
}

TEST(RecordTest, ACoveredPointIsAnsweredBeforeAnyClickOrMute) {
  FakeDesktop desktop;
  desktop.windows.insert(desktop.windows.begin(),
                         FakeDesktop::window(300, "Finder", {400, 380, 200, 100}));
  Json reply = cmdRecord(desktop.ctx, kAt);
  EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "covered"}, {"by", "Finder"}}));
  EXPECT_EQ(desktop.clicks, 0);
  EXPECT_TRUE(desktop.muteSets.empty());
  EXPECT_EQ(desktop.starts.size(), 1u);
  EXPECT_EQ(desktop.stops.size(), 1u);
}

TEST(RecordTest, RefusesBeforeStartingAnything) {
  struct Case {
    bool applicationAudio;
    bool wechat;
    const char* error;
  };
  for (const Case& c : {Case{false, true, "macos_old"}, Case{false, false, "macos_old"},
                        Case{true, false, "wechat_closed"}}) {
    FakeDesktop desktop;
    desktop.caps.applicationAudio = c.applicationAudio;
    desktop.wechatRunning = c.wechat;
    EXPECT_EQ(cmdRecord(desktop.ctx, kAt), (Json{{"ok", false}, {"error", c.error}})) << c.error;
    EXPECT_EQ(desktop.streamsCreated, 0);
    EXPECT_TRUE(desktop.muteSets.empty());
  }
  // Per-application audio without the newer window capture is enough.
  FakeDesktop recent;
  recent.caps.windowCapture = WindowCapture::kImmediate;
  EXPECT_EQ(cmdRecord(recent.ctx, kAt)["error"], "silent");
}

TEST(RecordTest, SetUpFailuresAreReportedWithTheirDetail) {
  struct Case {
    const char* what;
    std::function<void(FakeDesktop&)> arrange;
    std::string detail;
  };
  std::string longText;
  for (int i = 0; i < 150; ++i) longText += "e\u0301\U0001F1EF\U0001F1F5";  // 300 characters
  std::string cut;
  for (int i = 0; i < 100; ++i) cut += "e\u0301\U0001F1EF\U0001F1F5";
  for (const Case& c : std::vector<Case>{
           {"no content, no error", [](FakeDesktop& d) { d.contentDelivered = false; },
            "no_content"},
           {"no content, with error",
            [](FakeDesktop& d) {
              d.contentDelivered = false;
              d.contentError = "The user declined TCCs";
            },
            "The user declined TCCs"},
           {"no display", [](FakeDesktop& d) { d.withDisplay = false; }, "no_content"},
           {"WeChat not shareable", [](FakeDesktop& d) { d.wechatShareable = false; },
            "no_content"},
           {"output not added", [](FakeDesktop& d) { d.addError = "no output"; }, "no output"},
           {"capture not started", [&](FakeDesktop& d) { d.startError = longText; }, cut},
       }) {
    FakeDesktop desktop;
    c.arrange(desktop);
    Json reply = cmdRecord(desktop.ctx, kAt);
    EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "capture_failed"}, {"detail", c.detail}}))
        << c.what;
    EXPECT_EQ(desktop.clicks, 0) << c.what;
    EXPECT_TRUE(desktop.muteSets.empty()) << c.what;
    EXPECT_TRUE(desktop.stops.empty()) << c.what;
  }
}

TEST(RecordTest, ASetUpThatNeverAnswersIsWaitedForSixSecondsThenIgnored) {
  FakeDesktop desktop;
  desktop.setupDelay = std::nullopt;
  desktop.sound = burst(0, 1);
  Json reply = cmdRecord(desktop.ctx, kAt);
  EXPECT_EQ(reply["error"], "silent");
  EXPECT_EQ(reply["bytes"], 0);
  EXPECT_NEAR(*desktop.downAt, 6.0 + 0.3 + 0.06, 1e-9);
  // The stream was set up, so it is stopped even though its start never completed.
  EXPECT_EQ(desktop.stops.size(), 1u);

  // The start's late failure, after the command has ended, changes nothing and touches nothing.
  desktop.startError = "too late";
  desktop.heldStart(std::nullopt);
}

TEST(RecordTest, LateSetUpAndBuffersAfterTheCommandAreDropped) {
  FakeDesktop desktop;
  desktop.contentDelay = std::nullopt;
  Json reply = cmdRecord(desktop.ctx, kAt);
  EXPECT_EQ(reply["error"], "silent");
  EXPECT_EQ(desktop.streamsCreated, 0);

  // The content arrives after the command ended: no stream is left running behind it.
  desktop.heldContent(std::nullopt, std::nullopt);
  EXPECT_TRUE(desktop.starts.empty());

  // A buffer that the platform still delivers after the command ended lands nowhere.
  FakeDesktop ended;
  ended.sound = burst(0, 0.5);
  EXPECT_EQ(cmdRecord(ended.ctx, kAt)["ok"], true);
  std::vector<uint8_t> late(4000, 0x3f);
  ended.sink(late);
}

TEST(RecordTest, ReadsItsArgumentsByType) {
  FakeDesktop desktop;
  desktop.windows.insert(desktop.windows.begin(),
                         FakeDesktop::window(300, "Finder", {0, 0, 50, 50}));
  // Mistyped x and y count as 0, and the point (0, 0) lies under the Finder window.
  EXPECT_EQ(cmdRecord(desktop.ctx, {{"cmd", "record"}, {"x", "420"}, {"y", true}})["by"], "Finder");
}

}  // namespace
}  // namespace kemu::testing
