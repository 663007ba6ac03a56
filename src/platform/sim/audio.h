// Audio on the simulated desktop: the output mute flag and per-application capture streams,
// each delivering its buffers from a thread of its own as simulated time passes.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "platform/audio.h"
#include "platform/sim/world.h"

namespace kemu::platform::sim {

class SimAudio final : public AudioCapture {
 public:
  explicit SimAudio(World& world) : w_(world) {}
  ~SimAudio() override { shutdown(); }

  AudioStreamPtr createStream(const AudioConfig& config) override;
  std::optional<std::string> addOutput(const AudioStreamPtr& stream, AudioSink sink) override;
  void start(const AudioStreamPtr& stream, ErrorHandler done) override;
  void stop(const AudioStreamPtr& stream, Completion done) override;
  std::optional<bool> outputMuted() override;
  void setOutputMuted(bool muted) override;

  // Returns once every running stream has delivered each buffer whose last sample is due by t,
  // so that virtual time hands out audio deterministically.
  void catchUp(double t);
  // Ends every stream's thread.
  void shutdown();

  static constexpr int kRate = 16000;
  static constexpr int kBufferSamples = 320;  // 20 ms

  class Stream;

 private:
  friend class Stream;
  World& w_;
  std::mutex mutex_;  // guards streams_
  std::set<Stream*> streams_;
};

}  // namespace kemu::platform::sim
