// The newcomer's demo: the example controller's session on the bundled demo desktop, read back
// from its transcript and the files it saved, and the demo scene's own consistency.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/imaging/codecs.h"
#include "platform/sim/chat_render.h"
#include "support/harness.h"

namespace kemu::testing {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// One request of the transcript: its JSON line and everything printed until the next request.
struct Exchange {
  Json request;
  std::string text;
};

struct Session {
  int status = -1;
  std::string transcript;
  std::vector<Exchange> exchanges;
  fs::path out;
};

// Runs the controller once for the whole suite: it takes several seconds of real time.
class DemoSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new Session;
    std::string dir = (fs::temp_directory_path() / "kemu-demo-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    session_->out = dir;
    // The guard only stops a hung session; it is no speed target.
    std::string command = "timeout 180 python3 '" + sourcePath("examples/controller.py") +
                          "' --kemu '" + binaryPath() + "' --scene '" + sourcePath("scenes/demo.json") +
                          "' --out '" + dir + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      session_->transcript.append(buffer, n);
    }
    int raw = ::pclose(pipe);
    session_->status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;

    size_t at = 0;
    while (at < session_->transcript.size()) {
      size_t end = session_->transcript.find('\n', at);
      if (end == std::string::npos) end = session_->transcript.size();
      std::string line = session_->transcript.substr(at, end - at);
      at = end + 1;
      if (line.rfind(">> ", 0) == 0) {
        session_->exchanges.push_back({Json::parse(line.substr(3), nullptr, false), ""});
      } else if (!session_->exchanges.empty()) {
        session_->exchanges.back().text += line + "\n";
      }
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(session_->out, ignored);
    delete session_;
  }

  // The occurrence-th exchange (0-based) whose request has this "cmd"; null when there is none.
  static const Exchange* exchange(const std::string& cmd, int occurrence = 0) {
    for (const Exchange& e : session_->exchanges) {
      if (e.request.is_object() && e.request.value("cmd", "") == cmd && occurrence-- == 0) {
        return &e;
      }
    }
    return nullptr;
  }

  // Whether the controller said it skipped the command; it may do so only when the agent
  // really lacks it.
  static bool skipped(const Exchange& e) {
    if (e.text.find("skipped: this kemu does not have that command yet") == std::string::npos) {
      return false;
    }
    Json request = e.request;
    request.erase("id");
    Finished probe = runOneShot(request.dump(), {.scenePath = sourcePath("scenes/demo.json")});
    auto lines = probe.lines();
    EXPECT_EQ(lines.size(), 1u);
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].value("error", ""), "unknown command")
          << e.request.dump() << " was skipped but the agent has it";
    }
    return true;
  }

  static Session* session_;
};

Session* DemoSession::session_ = nullptr;

TEST_F(DemoSession, EndsByItselfWithStatusZero) {
  EXPECT_EQ(session_->status, 0) << session_->transcript;
  EXPECT_NE(session_->transcript.find("kemu exited with status 0"), std::string::npos)
      << session_->transcript;
}

TEST_F(DemoSession, EveryStepSaysWhatItsReplyHeld) {
  struct Step {
    const char* cmd;
    int occurrence;
    const char* expected;
    const char* after;  // the controller leaves the step out when this command was skipped
  };
  const Step steps[] = {
      {"apps", 0, "running: WeChat (501), Notes (410), Finder (300), Notification Center (90)",
       nullptr},
      {"front", 0, "in front: WeChat (pid 501), WeChat in front: True, active: True", nullptr},
      {"watch", 0, "watching Notification Center", nullptr},
      {"reply", 0, "answered Alice via enter", "watch"},
      {"scan", 0, "badge at (203, 123), 18 x 18", nullptr},
      {"scan", 0, "in block at (472, 506), 110 x 40", nullptr},
      {"scan", 0, "text 'are you coming tonight?'", nullptr},
      {"scan", 1, "same: nothing changed", "scan"},
      {"capture", 0, "captured at 1800 x 1400 pixels", nullptr},
      {"record", 0, "s of voice, peak 16383", "scan"},
      {"clip_types", 0, "pasteboard holds ['public.utf8-plain-text', 'public.png']", nullptr},
      {"clip_media", 0, "image from public.png, 160 x 120 pixels", nullptr},
      {"clip_get", 0, "text '会议纪要 · Протокол · minutes'", nullptr},
      {"clip_text", 0, "text put on the pasteboard", nullptr},
      {"clip_get", 1, "round trip intact", "clip_text"},
      {"close", 0, "dismissed banner is gone", "watch"},
      {"watch", 1, "watch off", "watch"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.cmd) + " #" + std::to_string(step.occurrence));
    const Exchange* e = exchange(step.cmd, step.occurrence);
    if (e == nullptr) {
      const Exchange* before = step.after != nullptr ? exchange(step.after) : nullptr;
      ASSERT_NE(before, nullptr) << session_->transcript;
      EXPECT_TRUE(skipped(*before)) << session_->transcript;
      continue;
    }
    if (skipped(*e)) continue;
    EXPECT_NE(e->text.find(step.expected), std::string::npos) << e->text;
  }
}

TEST_F(DemoSession, AnswersTheFirstBannerAndSeesTheDismissedOneGo) {
  const Exchange* watch = exchange("watch");
  ASSERT_NE(watch, nullptr);
  if (skipped(*watch)) GTEST_SKIP() << "this agent has no notification watch yet";

  const Exchange* reply = exchange("reply");
  ASSERT_NE(reply, nullptr) << session_->transcript;
  // The banner's event came before the reply that answers it, with the key the reply used.
  std::string key = reply->request.value("key", "");
  ASSERT_FALSE(key.empty());
  EXPECT_NE(watch->text.find("** notif Alice: are you coming tonight?   key " + key),
            std::string::npos)
      << watch->text;
  EXPECT_NE(reply->text.find("via enter"), std::string::npos) << reply->text;
  // An answered banner is forgotten at once: no "gone" for it anywhere.
  EXPECT_EQ(session_->transcript.find("** gone key " + key), std::string::npos);

  const Exchange* close = exchange("close");
  ASSERT_NE(close, nullptr) << session_->transcript;
  std::string closed = close->request.value("key", "");
  EXPECT_NE(closed, key);
  EXPECT_NE(session_->transcript.find("** notif 产品讨论群 (王芳): 明天见！   key " + closed),
            std::string::npos);
  EXPECT_NE(close->text.find("** gone key " + closed), std::string::npos) << close->text;
}

TEST_F(DemoSession, SavesAValidPngOfTheWindow) {
  const Exchange* capture = exchange("capture");
  ASSERT_NE(capture, nullptr);
  if (skipped(*capture)) GTEST_SKIP();
  fs::path path = session_->out / "wechat.png";
  EXPECT_NE(session_->transcript.find("saved " + path.string()), std::string::npos);
  auto bytes = readBytes(path);
  ASSERT_TRUE(platform::imaging::looksLikePng(bytes));
  auto image = platform::imaging::decodePng(bytes);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 1800);
  EXPECT_EQ(image->height, 1400);
}

TEST_F(DemoSession, SavesAValidWavOfTheVoiceMessage) {
  const Exchange* record = exchange("record");
  ASSERT_NE(record, nullptr) << session_->transcript;
  if (skipped(*record)) GTEST_SKIP();
  fs::path path = session_->out / "voice.wav";
  EXPECT_NE(session_->transcript.find("saved " + path.string()), std::string::npos);
  auto b = readBytes(path);
  ASSERT_GT(b.size(), 44u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 4), b.size() - 8);
  EXPECT_EQ(le16(b, 20), 1);  // PCM
  EXPECT_EQ(le16(b, 22), 1);  // mono
  EXPECT_EQ(le32(b, 24), 16000u);
  EXPECT_EQ(le16(b, 34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 40), b.size() - 44);
  // The clip is a 440 Hz tone at half scale: its peak is there in the samples.
  int peak = 0;
  for (size_t i = 44; i + 1 < b.size(); i += 2) {
    peak = std::max(peak, std::abs(static_cast<int16_t>(le16(b, i))));
  }
  EXPECT_EQ(peak, 16383);
}

TEST_F(DemoSession, SavesThePasteboardPhotoAsJpeg) {
  const Exchange* media = exchange("clip_media");
  ASSERT_NE(media, nullptr);
  if (skipped(*media)) GTEST_SKIP();
  auto image = platform::imaging::decodeJpeg(readBytes(session_->out / "pasteboard.jpg"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 160);
  EXPECT_EQ(image->height, 120);
}

// The voice clip must start when the drawn voice bubble is clicked, and only there.
TEST(DemoScene, VoiceClipLiesOverTheVoiceBubble) {
  std::ifstream in(sourcePath("scenes/demo.json"));
  Json scene = Json::parse(in);
  const Json* wechat = nullptr;
  for (const Json& w : scene["windows"]) {
    if (w["kCGWindowNumber"] == 101) wechat = &w;
  }
  ASSERT_NE(wechat, nullptr);
  const Json& bounds = (*wechat)["kCGWindowBounds"];
  const double scale = scene["screens"][0]["scale"];
  std::string error;
  auto rendered = platform::sim::renderChat(
      (*wechat)["image"]["render"], static_cast<int64_t>(bounds["Width"].get<double>() * scale),
      static_cast<int64_t>(bounds["Height"].get<double>() * scale), scale, error);
  ASSERT_TRUE(rendered) << error;

  const Json* voice = nullptr;
  for (const Json& b : rendered->truth["bubbles"]) {
    if (b["text"].get<std::string>().rfind(")))", 0) == 0) voice = &b;
  }
  ASSERT_NE(voice, nullptr) << rendered->truth.dump();
  const double bx = bounds["X"].get<double>() + (*voice)["x"].get<double>() / scale;
  const double by = bounds["Y"].get<double>() + (*voice)["y"].get<double>() / scale;
  const double bw = (*voice)["w"].get<double>() / scale;
  const double bh = (*voice)["h"].get<double>() / scale;

  const Json& clips = scene["audio"]["clips"];
  ASSERT_EQ(clips.size(), 1u);
  const Json& r = clips[0]["rect"];
  EXPECT_GE(r[0].get<double>(), bx - 1);
  EXPECT_GE(r[1].get<double>(), by - 1);
  EXPECT_LE(r[0].get<double>() + r[2].get<double>(), bx + bw + 1);
  EXPECT_LE(r[1].get<double>() + r[3].get<double>(), by + bh + 1);
  // Its centre, where a controller clicks, is inside the clip.
  EXPECT_LT(r[0].get<double>(), bx + bw / 2);
  EXPECT_GT(r[0].get<double>() + r[2].get<double>(), bx + bw / 2);
}

}  // namespace
}  // namespace kemu::testing
