// Screenshots, text recognition and audio capture on the simulated desktop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::platform::sim::testing {
namespace {

using kemu::testing::InProcess;
namespace scene = kemu::testing::scene;

Json captureScene() {
  Json s =
      scene::desktop({scene::wechat(), scene::finder()}, {scene::window(101, 501, {0, 0, 30, 20}),
                                                          scene::window(102, 300, {0, 0, 30, 20}),
                                                          scene::window(103, 300, {0, 0, 30, 20})});
  s["windows"][0]["image"] = {{"fill", {10, 20, 30}}};
  s["windows"][0]["ocr"] = {
      {"zh-Hans", {{{"t", "你好"}, {"c", 0.3}, {"b", {0.1, 0.2, 0.3, 0.4}}}}}};
  s["windows"][1]["shareable"] = false;
  s["windows"][2].erase("image");
  s["apps"][1]["shareable"] = false;
  s["screens"] = {{{"frame", {0, 0, 1440, 900}}, {"scale", 1.5}}, {{"frame", {1440, 0, 800, 600}}}};
  return s;
}

ImagePtr capture(InProcess& sim, uint32_t window, int64_t w, int64_t h) {
  ImagePtr image;
  auto done = sim.os().clock.makeSignal();
  sim.os().capture.captureWindow(window, w, h, [&, done](ImagePtr i) {
    image = std::move(i);
    done->signal();
  });
  EXPECT_TRUE(done->wait(1.0));
  return image;
}

TEST(SimCapture, ShareableContentAndItsFailures) {
  InProcess sim(captureScene());
  std::optional<ShareableContent> content;
  std::optional<std::string> error;
  auto done = sim.os().clock.makeSignal();
  sim.os().capture.shareableContent([&, done](auto c, auto e) {
    content = std::move(c);
    error = std::move(e);
    done->signal();
  });
  ASSERT_TRUE(done->wait(1.0));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->windows, (std::vector<uint32_t>{101, 103}));
  EXPECT_EQ(content->displays.size(), 2u);
  EXPECT_EQ(content->applications, (std::vector<Pid>{501}));
  EXPECT_FALSE(error);

  Json refused = captureScene();
  refused["shareable"] = {{"deliver", false}, {"error", "The user declined"}};
  InProcess denied(refused);
  bool called = false;
  auto signal = denied.os().clock.makeSignal();
  denied.os().capture.shareableContent([&, signal](auto c, auto e) {
    called = !c && e == "The user declined";
    signal->signal();
  });
  ASSERT_TRUE(signal->wait(1.0));
  EXPECT_TRUE(called);

  Json never = captureScene();
  never["shareable"] = {{"delay", nullptr}};
  InProcess stuck(never);
  auto waiting = stuck.os().clock.makeSignal();
  stuck.os().capture.shareableContent([waiting](auto, auto) { waiting->signal(); });
  EXPECT_FALSE(waiting->wait(3.0));
}

TEST(SimCapture, ScreenshotsAndPermission) {
  Json s = captureScene();
  s["screen"] = {{"granted", false}, {"ask", true}};
  InProcess sim(s);
  EXPECT_FALSE(sim.os().capture.preflightAccess());
  EXPECT_TRUE(sim.os().capture.requestAccess());
  EXPECT_EQ(sim.effects("screen_ask").size(), 1u);

  ImagePtr image = capture(sim, 101, 8, 6);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 8);
  EXPECT_EQ(image->height, 6);
  EXPECT_EQ(image->rgba.size(), 8u * 6 * 4);
  EXPECT_EQ((std::vector<uint8_t>(image->rgba.begin(), image->rgba.begin() + 4)),
            (std::vector<uint8_t>{10, 20, 30, 255}));
  EXPECT_FALSE(capture(sim, 102, 8, 6));  // not shareable
  EXPECT_FALSE(capture(sim, 103, 8, 6));  // no pixels
  EXPECT_FALSE(capture(sim, 999, 8, 6));
  auto rows = sim.effects("capture");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["window"], 101);
  EXPECT_EQ(rows[0]["w"], 8);
  EXPECT_EQ(rows[0]["h"], 6);
}

TEST(SimCapture, TheLegacyCallGivesTheOwnSizeAtOnce) {
  Json s = captureScene();
  s["os"] = "13.5";
  s["windows"][0]["capture_delay"] = nullptr;
  InProcess sim(s);
  ImagePtr image = sim.os().capture.windowImage(101);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 45);  // 30 points at the main screen's 1.5
  EXPECT_EQ(image->height, 30);
  auto row = sim.effects("capture").at(0);
  EXPECT_EQ(row["w"], 45);
  EXPECT_EQ(row["h"], 30);
}

TEST(SimText, CannedLinesFollowTheCapturedWindow) {
  InProcess sim(captureScene());
  ImagePtr image = capture(sim, 101, 8, 6);
  ASSERT_TRUE(image);
  auto lines = sim.os().text.recognize(*image, {"zh-Hans", "en-US"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "你好");
  EXPECT_EQ(lines[0].confidence, 0.3f);
  EXPECT_EQ(lines[0].box, (Rect{0.1, 0.2, 0.3, 0.4}));
  EXPECT_TRUE(sim.os().text.recognize(*image, {"ru-RU", "zh-Hans"}).empty());
}

// The analysis cuts and enlarges what it captured; the canned lines must survive that, and must
// not reach images of other windows or of no window.
TEST(SimText, CannedLinesFollowCutsAndEnlargements) {
  Json s = captureScene();
  s["windows"][1]["shareable"] = true;
  s["windows"][1]["image"] = {{"fill", {200, 200, 200}}};
  s["os"] = "13.5";
  InProcess sim(s);
  Imaging& imaging = sim.os().imaging;
  auto canned = [&](const ImagePtr& image) {
    auto lines = sim.os().text.recognizeEach(*image, {{"zh-Hans"}});
    return !lines.empty() && lines[0].size() == 1 && lines[0][0].text == "你好";
  };
  ImagePtr shot = sim.os().capture.windowImage(101);
  ASSERT_TRUE(shot);
  ImagePtr cut = imaging.crop(shot, {2, 2, 10, 8});
  ImagePtr bigger = imaging.scaled(cut, cut->width * 2, cut->height * 2);
  ImagePtr same = imaging.scaled(shot, shot->width, shot->height);
  for (const ImagePtr& image : {shot, cut, bigger, same}) {
    ASSERT_TRUE(image);
    EXPECT_TRUE(canned(image)) << image->width << "x" << image->height;
  }

  ImagePtr other = sim.os().capture.windowImage(102);
  ASSERT_TRUE(other);
  EXPECT_FALSE(canned(imaging.crop(other, {0, 0, 4, 4})));
  auto png = imaging.encodePng(*shot);
  ASSERT_TRUE(png);
  EXPECT_FALSE(canned(imaging.decode(*png)));
}

struct Recorder {
  std::mutex mutex;
  std::vector<float> samples;
  size_t buffers = 0;
  AudioSink sink() {
    return [this](std::span<const uint8_t> bytes) {
      std::lock_guard lock(mutex);
      EXPECT_EQ(bytes.size(), 320 * sizeof(float));
      size_t at = samples.size();
      samples.resize(at + bytes.size() / sizeof(float));
      std::memcpy(samples.data() + at, bytes.data(), bytes.size());
      ++buffers;
    };
  }
};

TEST(SimAudio, BuffersFlowDeterministicallyInVirtualTime) {
  Json s = scene::desktop({scene::wechat()});
  s["audio"] = {{"noise", 3},
                {"setup_delay", 0.05},
                {"clips",
                 {{{"rect", {0, 0, 10, 10}},
                   {"tone", {{"hz", 1000}, {"amp", 0.5}, {"seconds", 0.1}}},
                   {"delay", 0.1}}}}};
  InProcess sim(s);
  auto& audio = sim.os().audio;
  Recorder rec;
  auto stream = audio.createStream(AudioConfig{1, 501});
  ASSERT_FALSE(audio.addOutput(stream, rec.sink()));
  auto started = sim.os().clock.makeSignal();
  std::optional<std::string> startError = "not called";
  audio.start(stream, [&, started](auto e) {
    startError = e;
    started->signal();
  });
  ASSERT_TRUE(started->wait(1.0));
  EXPECT_FALSE(startError);
  sim.os().events.postMouse(MouseEventType::kLeftDown, {5, 5}, MouseButton::kLeft, 1);
  sim.os().clock.sleep(0.5);
  auto stopped = sim.os().clock.makeSignal();
  audio.stop(stream, [stopped] { stopped->signal(); });
  ASSERT_TRUE(stopped->wait(1.0));
  size_t buffers;
  {
    std::lock_guard lock(rec.mutex);
    buffers = rec.buffers;
  }
  EXPECT_NEAR(static_cast<double>(buffers), 25, 1);
  sim.os().clock.sleep(1.0);
  std::lock_guard lock(rec.mutex);
  EXPECT_EQ(rec.buffers, buffers);  // nothing after the stop
  // Noise alone before the clip: exactly ±3 on the 16-bit scale.
  EXPECT_EQ(std::lround(rec.samples[0] * 32767 - 0.5), 3);
  EXPECT_EQ(std::lround(rec.samples[1] * 32767 + 0.5), -3);
  float peak = 0;
  for (float v : rec.samples) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 0.5 + 3.5 / 32767, 0.01);
  auto rows = sim.effects("audio");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["op"], "start");
  EXPECT_EQ(rows[1]["op"], "stop");
}

TEST(SimAudio, FailuresAreHandedOn) {
  Json s = scene::desktop({scene::wechat()});
  s["audio"] = {{"add_error", "no output"}, {"start_error", "cannot start"}};
  InProcess sim(s);
  auto& audio = sim.os().audio;
  auto stream = audio.createStream(AudioConfig{1, 501});
  EXPECT_EQ(audio.addOutput(stream, [](auto) {}), "no output");
  std::optional<std::string> error;
  audio.start(stream, [&](auto e) { error = e; });
  EXPECT_EQ(error, "cannot start");
}

}  // namespace
}  // namespace kemu::platform::sim::testing
