// The chat flows through the real binary on the test desktop, against the chat test client: a
// recording of its voice bubble while another application plays, and the screenshot, the item
// detection, the scan and the text recognition of its real window, held to the renderer's
// ground truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/support/desktop.h"
#include "linux/support/x_windows.h"
#include "platform/imaging/codecs.h"
#include "platform/linux/services.h"
#include "platform/sim/chat_render.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/recall.h"
#include "support/temp_dir.h"

// X headers last: their macros clash with the project's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kemu::testing {
namespace {

using linux_desktop::Child;
using linux_desktop::managedWindowOf;
using linux_desktop::propertyLongs;
using Clock = std::chrono::steady_clock;

// The chat the client shows: well-spaced bubbles of every kind, so that each drawn element is an
// item of its own.
const char* kChat = R"({
  "title": "Alice",
  "chats": [{"name": "Alice", "preview": "See you", "time": "10:24", "unread": 2},
            {"name": "Bob", "preview": "Call me later", "time": "09:10"}],
  "selected": 0,
  "messages": [
    {"side": "sys", "text": "10:20"},
    {"side": "in", "text": "Are you coming tonight?"},
    {"side": "out", "text": "Yes, at eight."},
    {"side": "in", "text": "[Voice] 1\"", "voice": 660}
  ]
})";
constexpr int kWidth = 1000;
constexpr int kHeight = 700;
// Generous: a loaded two-core machine recognises a window in several seconds.
constexpr double kReplyWait = 90;

void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool eventually(const std::function<bool()>& test, double seconds = 10) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (test()) return true;
    if (Clock::now() >= deadline) return false;
    sleepFor(0.02);
  }
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// The bounding box of the pixels inside `area` that differ from the colour at (bgX, bgY).
std::optional<Box> ink(const platform::Image& image, Box area, int bgX, int bgY) {
  auto at = [&](int x, int y) {
    return &image.rgba[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 4];
  };
  const uint8_t* bg = at(bgX, bgY);
  int l = INT32_MAX, r = -1, t = INT32_MAX, b = -1;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      if (std::memcmp(at(x, y), bg, 3) == 0) continue;
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
  }
  if (r < 0) return std::nullopt;
  return Box{l, t, r - l + 1, b - t + 1};
}

// A WAV of the agent's (16-bit mono) as float samples; empty when it is not one.
std::vector<float> wavSamples(const std::vector<uint8_t>& wav) {
  std::vector<float> out;
  if (wav.size() < 44 || std::memcmp(wav.data(), "RIFF", 4) != 0) return out;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    auto v = static_cast<int16_t>(static_cast<uint16_t>(wav[i] | wav[i + 1] << 8));
    out.push_back(static_cast<float>(v) / 32767.0f);
  }
  return out;
}

std::vector<float> loudPart(const std::vector<float>& samples) {
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 0.1f) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first >= samples.size()) return {};
  return {samples.begin() + static_cast<long>(first), samples.begin() + static_cast<long>(last)};
}

class ChatFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(linux_desktop::display()) << "the Linux tests run on the test desktop";
    std::ofstream(dir_.file("chat.json")) << kChat;
    client_ = std::make_unique<Child>(std::vector<std::string>{
        KEMU_CHAT_CLIENT, "--chat", dir_.file("chat.json"), "--truth", dir_.file("truth.json")});
    ASSERT_TRUE(client_->waitFor("mapped", 30)) << "the client shows its window";
    std::string error;
    drawn_ = platform::sim::renderChat(Json::parse(kChat), kWidth, kHeight, 1.0, error);
    ASSERT_TRUE(drawn_) << error;
    truth_ = drawn_->truth;

    display_ = XOpenDisplay(nullptr);
    ASSERT_TRUE(display_);
    // Other tests' windows vanish between a listing and a read of their properties.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ASSERT_TRUE(eventually([&] { return clientWindow() != 0; }));
    Window child = 0;
    XTranslateCoordinates(display_, clientWindow(), DefaultRootWindow(display_), 0, 0, &originX_,
                          &originY_, &child);
    // The harness leaves the display out unless told.
    options_ = {.virtualClock = false,
                .effectLog = false,
                .platformName = "linux",
                .environment = {"DISPLAY=" + *linux_desktop::display()}};
  }
  void TearDown() override {
    client_.reset();
    if (display_) XCloseDisplay(display_);
  }

  Window clientWindow() { return managedWindowOf(display_, client_->pid()); }

  // The client in front, as a controller brings it there before it reads or clicks the window.
  void bringForward() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = clientWindow();
    event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
    Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    EXPECT_TRUE(eventually([&] {
      auto now = propertyLongs(display_, DefaultRootWindow(display_), active, XA_WINDOW);
      return !now.empty() && now[0] == clientWindow();
    }));
  }

  // A drawn element of the truth, on the screen.
  double screenX(const Json& v) const { return originX_ + v.get<double>(); }
  double screenY(const Json& v) const { return originY_ + v.get<double>(); }

  const Json& bubble(const std::string& text) const {
    for (const Json& b : truth_["bubbles"]) {
      if (b["text"] == text) return b;
    }
    throw std::runtime_error("no bubble " + text);
  }

  TempDir dir_;
  std::unique_ptr<Child> client_;
  std::optional<platform::sim::RenderedChat> drawn_;
  Json truth_;
  Display* display_ = nullptr;
  int originX_ = 0;
  int originY_ = 0;
  Options options_;
};

// A click on the voice bubble records the client's tone and not the tone another application
// plays meanwhile; the output is muted for the recording and audible again after it, also when
// the controller's input ends while the recording runs.
TEST_F(ChatFlows, RecordHoldsTheClientsVoiceAndRestoresTheMute) {
  auto audio = platform::linuxdesk::makeAudio();
  ASSERT_EQ(audio->outputMuted(), false) << "the desktop starts audible";
  linux_desktop::writeTone(dir_.file("other.wav"), 1000, 30);
  const Json& voice = bubble("[Voice] 1\"");
  const double x = screenX(voice["x"]) + voice["w"].get<double>() / 2;
  const double y = screenY(voice["y"]) + voice["h"].get<double>() / 2;

  struct Case {
    const char* name;
    bool inputEndsMidway;
  };
  for (const Case& c : {Case{"whole", false}, Case{"input ends midway", true}}) {
    SCOPED_TRACE(c.name);
    Child other({"paplay", dir_.file("other.wav")});
    // Playing: its stream is on the sink before the recording starts.
    ASSERT_TRUE(eventually([&] {
      Child list({"pactl", "list", "sink-inputs"});
      std::string wanted = "application.process.id = \"" + std::to_string(other.pid()) + "\"";
      while (auto line = list.readLine(5)) {
        if (line->find(wanted) != std::string::npos) return true;
      }
      return false;
    }));
    bringForward();

    Agent agent(options_);
    agent.send({{"cmd", "record"}, {"x", x}, {"y", y}, {"seconds", 2}, {"id", 1}});
    EXPECT_TRUE(eventually([&] { return audio->outputMuted() == true; }, 20))
        << "muted while it records";
    if (c.inputEndsMidway) agent.closeInput();
    auto reply = agent.readLine(60);
    ASSERT_TRUE(reply);
    EXPECT_EQ(audio->outputMuted(), false) << "audible again once it has answered";
    EXPECT_EQ((*reply)["re"], 1);
    ASSERT_EQ((*reply)["ok"], true) << reply->dump().substr(0, 300);
    std::vector<float> loud = loudPart(wavSamples(fromBase64((*reply)["wav"])));
    EXPECT_GT(loud.size(), 16000u * 8 / 10) << "most of the one-second clip";
    EXPECT_NEAR(linux_desktop::zeroCrossingHz(loud, 16000), 660, 20) << "the client's tone alone";
    EXPECT_TRUE(client_->waitFor("played 660", 10));
    if (c.inputEndsMidway) {
      EXPECT_EQ(agent.wait(20), 0);
    } else {
      agent.closeInput();
      EXPECT_EQ(agent.wait(20), 0);
    }
    EXPECT_EQ(audio->outputMuted(), false);
  }
}

// The screenshot is the renderer's picture inside the window's frame, and the items and the scan
// find the bubbles and the badge where the renderer drew them.
TEST_F(ChatFlows, CaptureItemsAndScanFindWhatTheRendererDrew) {
  bringForward();
  Agent agent(options_);
  Json capture = agent.request({{"cmd", "capture"}}, kReplyWait);
  ASSERT_EQ(capture["ok"], true) << capture.dump().substr(0, 300);
  const double frameX = capture["frame"][0], frameY = capture["frame"][1];
  const int insideX = originX_ - static_cast<int>(frameX);
  const int insideY = originY_ - static_cast<int>(frameY);
  EXPECT_EQ(capture["pw"], capture["frame"][2]) << "one pixel a point";
  auto png = fromBase64(capture["png"]);
  platform::ImagePtr shot = platform::imaging::decodePng(png);
  ASSERT_TRUE(shot);
  ASSERT_GE(shot->width, insideX + kWidth);
  ASSERT_GE(shot->height, insideY + kHeight);
  size_t differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    const uint8_t* got =
        &shot->rgba[((static_cast<size_t>(y + insideY)) * shot->width + insideX) * 4];
    const uint8_t* want = &drawn_->image.rgba[static_cast<size_t>(y) * kWidth * 4];
    for (int x = 0; x < kWidth; ++x) differing += std::memcmp(got + x * 4, want + x * 4, 3) != 0;
  }
  EXPECT_EQ(differing, 0u) << "the client's picture, pixel for pixel";

  // What each drawn bubble is as an item, in image pixels and in screen points.
  struct Expected {
    std::string side;
    int x, y, w, h;
  };
  std::vector<Expected> expected;
  for (const Json& b : truth_["bubbles"]) {
    int x = b["x"], y = b["y"], w = b["w"], h = b["h"];
    if (b["side"] == "out") {
      // Its avatar beside it counts to its rows, not to its width.
      const Json& av = b["avatar"];
      int bottom = std::max(y + h, av[1].get<int>() + av[3].get<int>());
      y = std::min(y, av[1].get<int>());
      h = bottom - y;
    }
    expected.push_back({b["side"], x, y, w, h});
  }
  auto near = [](double got, double want) { return std::abs(got - want) <= 2; };

  Json items = agent.request({{"cmd", "items"}}, kReplyWait);
  ASSERT_EQ(items["ok"], true) << items;
  EXPECT_EQ(items["chat_left"], truth_["chat_left"].get<int>() + insideX);
  EXPECT_EQ(items["input_top"], truth_["input_top"].get<int>() + insideY);
  std::vector<Expected> incoming;
  for (const Expected& e : expected) {
    if (e.side == "in") incoming.insert(incoming.begin(), e);  // newest first
  }
  ASSERT_EQ(items["items"].size(), incoming.size()) << items;
  for (size_t i = 0; i < incoming.size(); ++i) {
    const Json& got = items["items"][i];
    const Expected& want = incoming[i];
    EXPECT_TRUE(near(got["x"], want.x + insideX) && near(got["y"], want.y + insideY) &&
                near(got["w"], want.w) && near(got["h"], want.h))
        << got << " for " << want.x << "," << want.y << " " << want.w << "x" << want.h;
    EXPECT_TRUE(near(got["sx"], screenX(Json(want.x))) && near(got["sy"], screenY(Json(want.y))))
        << got;
  }

  Json scan = agent.request({{"cmd", "scan"}, {"blocks", 8}}, kReplyWait);
  ASSERT_EQ(scan["ok"], true) << scan.dump().substr(0, 300);
  ASSERT_EQ(scan["blocks"].size(), expected.size()) << scan["blocks"];
  for (size_t i = 0; i < expected.size(); ++i) {
    const Json& got = scan["blocks"][expected.size() - 1 - i];  // newest first
    const Expected& want = expected[i];
    EXPECT_EQ(got["side"], want.side);
    EXPECT_TRUE(near(got["x"], screenX(Json(want.x))) && near(got["y"], screenY(Json(want.y))) &&
                near(got["w"], want.w) && near(got["h"], want.h))
        << got << " for " << want.side << " " << want.x << "," << want.y;
  }
  ASSERT_EQ(scan["badges"].size(), truth_["badges"].size()) << scan["badges"];
  const Json& badge = truth_["badges"][0];
  EXPECT_TRUE(near(scan["badges"][0]["x"], screenX(badge["x"])) &&
              near(scan["badges"][0]["y"], screenY(badge["y"])))
      << scan["badges"];

  // Nothing changed: the same hash says so.
  Json again = agent.request({{"cmd", "scan"}, {"since", scan["hash"]}}, kReplyWait);
  EXPECT_EQ(again["same"], true) << again.dump().substr(0, 300);
}

// Text recognition of the real window reads the chat's title and bubbles in their places, held
// to the recogniser's own quality rule: at least 95 % of a line's characters, its box within 4
// points of the ink. The recogniser may read a bubble's lettered avatar as the line's first or
// last word (it reads the picture so in the simulation too); such a line is held to the box of
// the text and the avatar together.
TEST_F(ChatFlows, OcrReadsTheChatsLinesInTheirPlaces) {
  bringForward();
  const platform::Image& picture = drawn_->image;
  const int sep = truth_["chat_left"];
  const int titleBottom = truth_["title_bottom"];
  struct Wanted {
    std::string text;
    Box ink;
    enum { kNone, kLeft, kRight } avatarSide;
    Box avatar;
  };
  std::vector<Wanted> wanted;
  // The title, left of the "more" button.
  auto title = ink(picture, {sep + 1, 0, kWidth - sep - 60, titleBottom - 2}, sep + 4, 4);
  ASSERT_TRUE(title);
  wanted.push_back({"Alice", *title, Wanted::kNone, {}});
  for (const Json& b : truth_["bubbles"]) {
    if (b["side"] == "sys") continue;
    // Inside the rounded corners, measured against the bubble's own fill.
    Box inside{b["x"].get<int>() + 4, b["y"].get<int>() + 4, b["w"].get<int>() - 8,
               b["h"].get<int>() - 8};
    auto text = ink(picture, inside, inside.x, inside.y);
    ASSERT_TRUE(text) << b;
    const Json& av = b["avatar"];
    wanted.push_back({b["text"], *text, b["side"] == "in" ? Wanted::kLeft : Wanted::kRight,
                      Box{av[0], av[1], av[2], av[3]}});
  }

  Agent agent(options_);
  Json reply = agent.request({{"cmd", "ocr"}}, kReplyWait);
  ASSERT_EQ(reply["ok"], true) << reply;
  for (const Wanted& w : wanted) {
    // The right line: the one whose box centre lies nearest the ink's centre.
    const double cx = originX_ + w.ink.x + w.ink.w / 2.0, cy = originY_ + w.ink.y + w.ink.h / 2.0;
    const Json* best = nullptr;
    double bestDistance = 1e18;
    for (const Json& line : reply["lines"]) {
      double dx = line["x"].get<double>() + line["w"].get<double>() / 2 - cx;
      double dy = line["y"].get<double>() + line["h"].get<double>() / 2 - cy;
      if (dx * dx + dy * dy < bestDistance) {
        bestDistance = dx * dx + dy * dy;
        best = &line;
      }
    }
    ASSERT_TRUE(best) << reply;
    const double left = (*best)["x"], top = (*best)["y"];
    const double right = left + (*best)["w"].get<double>();
    const double bottom = top + (*best)["h"].get<double>();
    Box box = w.ink;
    // Reaching towards the avatar: the avatar joined the line, and the box is of both.
    const bool joined =
        (w.avatarSide == Wanted::kLeft && left < originX_ + w.ink.x - 4) ||
        (w.avatarSide == Wanted::kRight && right > originX_ + w.ink.x + w.ink.w + 4);
    if (joined) {
      const int x0 = std::min(box.x, w.avatar.x), y0 = std::min(box.y, w.avatar.y);
      const int x1 = std::max(box.x + box.w, w.avatar.x + w.avatar.w);
      const int y1 = std::max(box.y + box.h, w.avatar.y + w.avatar.h);
      box = {x0, y0, x1 - x0, y1 - y0};
    }
    const double error =
        std::max({std::abs(left - (originX_ + box.x)), std::abs(top - (originY_ + box.y)),
                  std::abs(right - (originX_ + box.x + box.w)),
                  std::abs(bottom - (originY_ + box.y + box.h))});
    EXPECT_GE(recall(w.text, (*best)["t"]), 0.95) << w.text << " read " << *best;
    EXPECT_LE(error, 4.0) << w.text << (joined ? " with its avatar" : "") << ": " << *best;
  }
}

// The example controller's session, as scripts/demo runs it on the demo desktop, run against the
// test desktop: it goes to the end, and what it reports of the chat client's window is what the
// client shows. The client posts two banners once the watch is on, as the demo desktop does.
TEST_F(ChatFlows, TheExampleControllersSessionRunsToTheEnd) {
  bringForward();
  Child controller({"python3", sourcePath("examples/controller.py"), "--platform", "linux",
                    "--kemu", binaryPath(), "--out", dir_.path()});
  std::string transcript;
  bool posted = false;
  // Generous: the session waits out its banners and recognises the window's text.
  const auto deadline = Clock::now() + std::chrono::seconds(240);
  while (Clock::now() < deadline) {
    auto line = controller.readLine(240);
    if (!line) break;
    transcript += *line + "\n";
    if (!posted && line->rfind("<< watching", 0) == 0) {
      client_->writeLine("notify Alice\tAre you coming tonight?");
      client_->writeLine("notify Bob\tCall me later");
      posted = true;
    }
  }
  EXPECT_EQ(controller.wait(30), 0) << transcript;
  EXPECT_TRUE(posted) << transcript;

  const Json& voice = bubble("[Voice] 1\"");
  auto said = [&](const std::string& text) { return transcript.find(text) != std::string::npos; };
  const std::string pid = std::to_string(client_->pid());
  const std::string voiceBlock =
      "in block at (" + std::to_string(originX_ + voice["x"].get<int>()) + ", " +
      std::to_string(originY_ + voice["y"].get<int>()) + "), " +
      std::to_string(voice["w"].get<int>()) + " x " + std::to_string(voice["h"].get<int>());
  for (const std::string& text :
       {"WeChat (" + pid + ")", "in front: WeChat (pid " + pid + ")", voiceBlock,
        // Its banners reach the watch; this daemon has no reply field, as the docs say.
        std::string("** notif Alice: Are you coming tonight?"), std::string("\"no_field\""),
        std::string("same: nothing changed"), std::string("captured at"),
        std::string("s of voice, peak"), std::string("watch off"),
        std::string("kemu exited with status 0")}) {
    EXPECT_TRUE(said(text)) << "\"" << text << "\" in\n" << transcript;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.file("voice.wav")));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("wechat.png")));
}

}  // namespace
}  // namespace kemu::testing
