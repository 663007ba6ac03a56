// "record" through the real binary on simulated desktops, in virtual time: when the listening
// ends, what comes back (read with a standard WAV reader), the mute, the covered point and the
// set-up failures, timed from the effect log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/harness.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

// The voice message's bubble, inside WeChat's main window.
const Json kBubble = {420, 380, 120, 40};
const Json kRecord = {{"cmd", "record"}, {"x", 480}, {"y", 400}};

// WeChat with its main window and the given audio.
Json audioScene(Json audio) {
  Json s = scene::desktop(
      {scene::wechat(scene::kWeChatPid, {scene::mainWindow(101)})},
      {scene::window(101, scene::kWeChatPid, {100, 60, 900, 700}, "WeChat", "WeChat")});
  s["audio"] = std::move(audio);
  return s;
}

// A 1 kHz tone (its peak falls exactly on a sample) played by the bubble when clicked.
Json toneClip(double delay, double seconds, double amp = 0.5) {
  return {{"rect", kBubble},
          {"delay", delay},
          {"tone", {{"hz", 1000}, {"amp", amp}, {"seconds", seconds}}}};
}

Json with(Json request, const Json& more) {
  request.update(more);
  return request;
}

struct Recording {
  Json reply;
  std::vector<Json> effects;

  std::vector<Json> rows(const std::string& fx, const std::string& key = "",
                         const Json& value = nullptr) const {
    std::vector<Json> out;
    for (const Json& row : effects) {
      if (row["fx"] == fx && (key.empty() || row[key] == value)) out.push_back(row);
    }
    return out;
  }
  // The moment of the single row of this kind.
  double at(const std::string& fx, const std::string& key, const Json& value) const {
    auto found = rows(fx, key, value);
    EXPECT_EQ(found.size(), 1u) << fx << " " << value;
    return found.empty() ? -1 : found[0]["t"].get<double>();
  }
  double down() const { return at("mouse", "type", "down"); }
  double stop() const { return at("audio", "op", "stop"); }
};

Recording record(const Json& scene, const Json& request = kRecord) {
  Agent agent({.scene = scene});
  Recording run;
  run.reply = agent.request(request, 60);
  run.effects = agent.effects();
  return run;
}

// What python3's wave module reads from the Base64 WAV: channels, sample width, rate, frames
// and the largest sample magnitude.
std::string readWav(const std::string& base64) {
  std::string path = ::testing::TempDir() + "kemu_record_" + std::to_string(getpid()) + ".b64";
  std::ofstream(path) << base64;
  std::string command =
      "python3 -c \""
      "import sys, wave, base64, io, array\n"
      "w = wave.open(io.BytesIO(base64.b64decode(open(sys.argv[1]).read(), validate=True)))\n"
      "n = w.getnframes()\n"
      "a = array.array('h', w.readframes(n))\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), n, max(map(abs, a), "
      "default=0))\n"
      "\" " +
      path;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[256];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    if (pclose(pipe) != 0) out += " (reader failed)";
  }
  std::remove(path.c_str());
  return out;
}

TEST(RecordSceneTest, ListeningEndsWhenTheMessageHasPlayedOrTheLimitPasses) {
  struct Case {
    const char* what;
    Json clips;
    double seconds;
    bool ok;
    double from, to;  // the stop, in seconds after the button went down
  };
  for (const Case& c : std::vector<Case>{
           {"a bubble that never sounds: silent after four seconds", Json::array(), 10, false, 4.1,
            4.4},
           {"sound that keeps going: the limit, seconds + 3", Json::array({toneClip(0.3, 60)}), 10,
            true, 13.1, 13.4},
           {"half a second of sound, then quiet: a little over two seconds",
            Json::array({toneClip(0.3, 0.5)}), 10, true, 2.0, 2.8},
           {"seconds 1, a blip at once: 1.5 s of quiet after it suffices",
            Json::array({toneClip(0, 0.2)}), 1, true, 1.8, 2.05},
           {"seconds 1, sound that keeps going: the limit of 4 s", Json::array({toneClip(0, 60)}),
            1, true, 4.1, 4.4},
       }) {
    Recording run =
        record(audioScene({{"clips", c.clips}}), with(kRecord, {{"seconds", c.seconds}}));
    EXPECT_EQ(run.reply["ok"], c.ok) << c.what << run.reply;
    double after = run.stop() - run.down();
    EXPECT_GT(after, c.from) << c.what;
    EXPECT_LT(after, c.to) << c.what;
    if (c.ok) {
      double seconds = run.reply["seconds"].get<double>();
      EXPECT_EQ(run.reply["peak"], 16383) << c.what;
      EXPECT_EQ(readWav(run.reply["wav"]),
                "1 2 16000 " + std::to_string(static_cast<int64_t>(seconds * 16000)) + " 16383\n")
          << c.what;
      // Captured from the start's completion (50 ms after it) to the stop.
      double start = run.at("audio", "op", "start") + 0.05;
      EXPECT_NEAR(seconds, run.stop() - start, 0.021) << c.what;
    } else {
      EXPECT_EQ(run.reply["error"], "silent") << c.what;
      EXPECT_EQ(run.reply["peak"], 0) << c.what;
      EXPECT_GT(run.reply["bytes"].get<int64_t>(), 4 * 32000) << c.what;
      EXPECT_EQ(run.reply["bytes"].get<int64_t>() % 640, 0) << c.what;
    }
  }
}

TEST(RecordSceneTest, LoudStartsAbove600) {
  for (int noise : {600, 601}) {
    Recording run = record(audioScene({{"noise", noise}}), with(kRecord, {{"seconds", 1}}));
    EXPECT_EQ(run.reply["ok"], noise == 601) << run.reply;
    EXPECT_EQ(run.reply["peak"], noise);
  }
}

TEST(RecordSceneTest, MutesTheOutputOnlyWhileItRecordsAndOnlyIfItWasAudible) {
  struct Case {
    const char* what;
    Json deviceMute;
    Json requestMute;  // null: absent
    bool sound;
    std::vector<bool> sets;
  };
  for (const Case& c : std::vector<Case>{
           {"audible device, ok", false, nullptr, true, {true, false}},
           {"audible device, silent", false, true, false, {true, false}},
           {"already muted: left muted", true, true, true, {true}},
           {"mute false: untouched", false, false, true, {}},
           {"no mute flag", nullptr, true, true, {}},
       }) {
    Json audio = {{"mute", c.deviceMute}};
    if (c.sound) audio["clips"] = Json::array({toneClip(0.3, 0.5)});
    Json request = kRecord;
    if (!c.requestMute.is_null()) request["mute"] = c.requestMute;
    Recording run = record(audioScene(audio), request);
    EXPECT_EQ(run.reply["ok"], c.sound) << c.what << run.reply;
    std::vector<bool> sets;
    for (const Json& row : run.rows("mute")) sets.push_back(row["value"]);
    EXPECT_EQ(sets, c.sets) << c.what;
    if (c.sets.size() == 2) {
      auto mutes = run.rows("mute");
      // Muted, 300 ms, then the click; unmuted once the capture has stopped. (Virtual time also
      // counts the wall-clock time spent, hence the margin.)
      EXPECT_NEAR(run.down() - mutes[0]["t"].get<double>(), 0.3 + 0.06, 0.02) << c.what;
      EXPECT_GE(mutes[1]["t"].get<double>(), run.stop()) << c.what;
    }
  }
}

TEST(RecordSceneTest, ACoveredBubbleIsNeitherClickedNorMuted) {
  Json s = audioScene({{"clips", {toneClip(0, 1)}}});
  s["apps"].push_back(scene::finder());
  s["windows"].insert(s["windows"].begin(),
                      scene::window(7, scene::kFinderPid, {450, 300, 300, 200}, "", "Finder"));
  Recording run = record(s);
  EXPECT_EQ(run.reply, (Json{{"ok", false}, {"error", "covered"}, {"by", "Finder"}}));
  EXPECT_TRUE(run.rows("mouse").empty());
  EXPECT_TRUE(run.rows("mute").empty());
  // The capture had started and is stopped again.
  EXPECT_EQ(run.rows("audio", "op", "start").size(), 1u);
  EXPECT_EQ(run.rows("audio", "op", "stop").size(), 1u);
}

TEST(RecordSceneTest, SetUpFailuresComeBackAsCaptureFailed) {
  struct Case {
    const char* what;
    Json scene;
    std::string detail;
  };
  Json hidden = audioScene(Json::object());
  hidden["apps"][0]["shareable"] = false;
  Json noContent = audioScene(Json::object());
  noContent["shareable"] = {{"deliver", false}};
  Json declined = audioScene(Json::object());
  declined["shareable"] = {{"deliver", false}, {"error", "The user declined TCCs"}};
  std::string longText(250, 'x');
  for (const Case& c : std::vector<Case>{
           {"no content", noContent, "no_content"},
           {"no content, with the error", declined, "The user declined TCCs"},
           {"WeChat not shareable", hidden, "no_content"},
           {"output not added", audioScene({{"add_error", "Stream output failed"}}),
            "Stream output failed"},
           {"capture not started", audioScene({{"start_error", longText}}), std::string(200, 'x')},
       }) {
    Recording run = record(c.scene);
    EXPECT_EQ(run.reply, (Json{{"ok", false}, {"error", "capture_failed"}, {"detail", c.detail}}))
        << c.what;
    EXPECT_TRUE(run.rows("mouse").empty()) << c.what;
    EXPECT_TRUE(run.rows("mute").empty()) << c.what;
    EXPECT_TRUE(run.rows("audio", "op", "stop").empty()) << c.what;
  }
}

TEST(RecordSceneTest, OldSystemsAndAMissingWeChatAreRefusedBeforeAnything) {
  Json old = audioScene(Json::object());
  old["os"] = "12.6";
  Json closed = audioScene(Json::object());
  closed["apps"] = Json::array();
  for (auto [scene, error] : {std::pair{old, "macos_old"}, std::pair{closed, "wechat_closed"}}) {
    Recording run = record(scene);
    EXPECT_EQ(run.reply, (Json{{"ok", false}, {"error", error}}));
    EXPECT_TRUE(run.effects.empty()) << run.effects.size();
  }
}

TEST(RecordSceneTest, ASetUpThatNeverCompletesIsWaitedForSixSeconds) {
  Recording run = record(audioScene({{"setup_delay", nullptr}, {"clips", {toneClip(0, 1)}}}));
  EXPECT_EQ(run.reply["error"], "silent");
  EXPECT_EQ(run.reply["bytes"], 0);
  // Six seconds of waiting from the request (at t near 0), the pause, and the click's move.
  EXPECT_GE(run.down(), 6.0 + 0.3 + 0.06);
  EXPECT_LT(run.down(), 6.0 + 0.3 + 0.06 + 0.05);
  EXPECT_EQ(run.rows("audio", "op", "stop").size(), 1u);
}

TEST(RecordSceneTest, AnswersFurtherRequestsAfterARecording) {
  Agent agent({.scene = audioScene({{"clips", {toneClip(0.3, 0.5)}}})});
  EXPECT_EQ(agent.request(kRecord, 60)["ok"], true);
  EXPECT_EQ(agent.request(kRecord, 60)["ok"], true);
  EXPECT_EQ(agent.request({{"cmd", "nope"}})["error"], "unknown command");
}

}  // namespace
}  // namespace kemu::testing
