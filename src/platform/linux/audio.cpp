// Per-application audio through the PulseAudio protocol. (Being built: no streams.)
#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class LinuxAudio final : public AudioCapture {
 public:
  AudioStreamPtr createStream(const AudioConfig&) override { return nullptr; }
  std::optional<std::string> addOutput(const AudioStreamPtr&, AudioSink) override {
    return std::string("not built yet");
  }
  void start(const AudioStreamPtr&, ErrorHandler done) override {
    done(std::string("not built yet"));
  }
  void stop(const AudioStreamPtr&, Completion done) override {
    if (done) done();
  }
  std::optional<bool> outputMuted() override { return std::nullopt; }
  void setOutputMuted(bool) override {}
};

}  // namespace

std::unique_ptr<AudioCapture> makeAudio() {
  return std::make_unique<LinuxAudio>();
}

}  // namespace kemu::platform::linuxdesk
