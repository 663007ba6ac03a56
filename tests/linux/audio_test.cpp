// Per-application audio on the real sound server: a capture holds its own application's sound and
// no other's, follows streams that start after it, and the output mute is the default sink's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "linux/support/desktop.h"
#include "platform/linux/services.h"
#include "support/temp_dir.h"

namespace kemu::testing {
namespace {

using linux_desktop::Child;
using platform::AudioCapture;
using platform::AudioConfig;
using platform::AudioStreamPtr;

constexpr int kRate = 16000;
// Quieter samples are the floor, not the tone (the tones are at half of full scale).
constexpr float kLoud = 0.1f;

// What one capture received, as float samples.
struct Received {
  std::mutex lock;
  std::vector<float> samples;
  std::vector<float> copy() {
    std::lock_guard guard(lock);
    return samples;
  }
  void add(std::span<const uint8_t> bytes) {
    std::lock_guard guard(lock);
    size_t n = bytes.size() / sizeof(float);
    size_t at = samples.size();
    samples.resize(at + n);
    std::memcpy(samples.data() + at, bytes.data(), n * sizeof(float));
  }
};

std::vector<float> loudPart(const std::vector<float>& samples) {
  std::vector<float> loud;
  size_t first = samples.size(), last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > kLoud) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first >= samples.size()) return loud;
  return {samples.begin() + static_cast<long>(first), samples.begin() + static_cast<long>(last)};
}

void sleepFor(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class AudioCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!linux_desktop::display()) GTEST_SKIP() << "no test desktop (DISPLAY unset)";
    audio_ = platform::linuxdesk::makeAudio();
  }

  // A running capture of `pid` into `into`.
  AudioStreamPtr capture(pid_t pid, Received& into) {
    AudioStreamPtr stream = audio_->createStream(
        AudioConfig{.application = static_cast<platform::Pid>(pid), .sampleRate = kRate});
    auto added = audio_->addOutput(stream, [&into](std::span<const uint8_t> b) { into.add(b); });
    EXPECT_EQ(added, std::nullopt);
    std::optional<std::optional<std::string>> started;
    audio_->start(stream, [&](std::optional<std::string> error) { started = error; });
    EXPECT_TRUE(started.has_value()) << "start completes before it returns";
    if (started) {
      EXPECT_EQ(*started, std::nullopt);
    }
    return stream;
  }

  void stop(const AudioStreamPtr& stream) {
    bool done = false;
    audio_->stop(stream, [&] { done = true; });
    EXPECT_TRUE(done);
  }

  std::string tone(double hz, double seconds) {
    std::string path = dir_.file(std::to_string(static_cast<int>(hz)) + ".wav");
    linux_desktop::writeTone(path, hz, seconds);
    return path;
  }

  TempDir dir_;
  std::unique_ptr<AudioCapture> audio_;
};

// Two applications play at once, each captured by a stream of its own: each capture holds its
// own tone only, whether its stream existed before the capture started or came after, and
// whether the application plays itself or through a child process.
TEST_F(AudioCaptureTest, EachCaptureHoldsOnlyItsApplicationsTone) {
  struct Case {
    double hz;
  };
  const Case cases[] = {{440}, {1000}};
  Received received[2];
  std::vector<std::unique_ptr<Child>> players;
  std::vector<AudioStreamPtr> streams;
  std::string paths[2] = {tone(cases[0].hz, 2.5), tone(cases[1].hz, 2.5)};

  // The first player has its stream before the capture starts, the second only after.
  players.push_back(std::make_unique<Child>(std::vector<std::string>{"paplay", paths[0]}));
  sleepFor(0.4);
  streams.push_back(capture(players[0]->pid(), received[0]));
  // The second pid plays only later, through a player it starts as its child.
  players.push_back(std::make_unique<Child>(
      std::vector<std::string>{"sh", "-c", "sleep 0.3; paplay " + paths[1] + "; true"}));
  streams.push_back(capture(players[1]->pid(), received[1]));
  sleepFor(2.0);
  for (auto& stream : streams) stop(stream);
  size_t countAfterStop = received[0].copy().size();
  sleepFor(0.3);

  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].hz);
    std::vector<float> loud = loudPart(received[i].copy());
    ASSERT_GT(loud.size(), static_cast<size_t>(kRate)) << "over a second of the tone";
    EXPECT_NEAR(linux_desktop::zeroCrossingHz(loud, kRate), cases[i].hz, cases[i].hz * 0.03);
    EXPECT_GT(linux_desktop::rms(loud), 0.3);
  }
  EXPECT_EQ(received[0].copy().size(), countAfterStop) << "nothing arrives after the stop";
}

// An application that has not played yet has no stream: the capture attaches to the stream it
// opens later, and hears most of a one-second tone.
TEST_F(AudioCaptureTest, AttachesToAStreamThatStartsLater) {
  std::string path = tone(700, 1.0);
  Child player({"sh", "-c", "sleep 0.5; exec paplay " + path});
  Received received;
  AudioStreamPtr stream = capture(player.pid(), received);
  EXPECT_EQ(player.wait(5), 0);
  sleepFor(0.3);
  stop(stream);
  std::vector<float> loud = loudPart(received.copy());
  EXPECT_GT(loud.size(), static_cast<size_t>(kRate * 0.8));
  EXPECT_NEAR(linux_desktop::zeroCrossingHz(loud, kRate), 700, 21);
}

// The mute flag is the default sink's: set, read back, seen by another client, and restored.
TEST_F(AudioCaptureTest, OutputMuteIsTheDefaultSinksAndIsRestored) {
  auto sinkMuted = [] {
    Child pactl({"pactl", "get-sink-mute", "@DEFAULT_SINK@"});
    auto line = pactl.readLine(5);
    return line.value_or("");
  };
  std::optional<bool> before = audio_->outputMuted();
  ASSERT_TRUE(before.has_value());
  for (bool muted : {!*before, *before}) {
    SCOPED_TRACE(muted);
    audio_->setOutputMuted(muted);
    EXPECT_EQ(audio_->outputMuted(), muted);
    EXPECT_EQ(sinkMuted(), muted ? "Mute: yes" : "Mute: no");
  }
}

// Without a sound server every call answers at once: the set-up fails with the server's word and
// the mute cannot be read.
TEST_F(AudioCaptureTest, NoSoundServer) {
  const char* previous = std::getenv("PULSE_SERVER");
  std::string saved = previous ? previous : "";
  setenv("PULSE_SERVER", ("unix:" + dir_.file("no-server")).c_str(), 1);
  auto absent = platform::linuxdesk::makeAudio();
  AudioStreamPtr stream = absent->createStream(AudioConfig{.application = 1});
  auto added = absent->addOutput(stream, [](std::span<const uint8_t>) {});
  std::optional<std::optional<std::string>> started;
  absent->start(stream, [&](std::optional<std::string> error) { started = error; });
  std::optional<bool> muted = absent->outputMuted();
  absent->setOutputMuted(true);
  if (previous) {
    setenv("PULSE_SERVER", saved.c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }

  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->rfind("sound server: ", 0), 0u) << *added;
  ASSERT_TRUE(started.has_value() && started->has_value());
  EXPECT_EQ((*started)->rfind("sound server: ", 0), 0u) << **started;
  EXPECT_EQ(muted, std::nullopt);
}

}  // namespace
}  // namespace kemu::testing
