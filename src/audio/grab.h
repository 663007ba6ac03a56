// The receiver of one recording's audio: converts the capture's float buffers to 16-bit PCM and
// keeps them, shared between the capture's thread and the command that listens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio.h"

namespace kemu::audio {

// A float sample on the 16-bit scale: clipped to [-1, 1], times 32767, truncated toward zero.
// NaN carries no signal and becomes 0.
int16_t sample16(float value);

class AudioGrab {
 public:
  struct Recording {
    std::vector<uint8_t> pcm;
    int16_t peak = 0;
  };

  // One capture buffer: 32-bit native floats, a trailing partial sample ignored. Dropped once
  // the recording has been taken.
  void receive(std::span<const uint8_t> bytes);

  // The bytes captured after the first `from`, and the count so far.
  std::vector<uint8_t> bytesSince(size_t from, size_t& count) const;

  // The stream, once created and its output added. A set-up that completes after the command
  // stopped listening for it is refused (false), so no stream starts that nobody will stop.
  bool adoptStream(platform::AudioStreamPtr stream);
  // Ends the set-up: later adoptStream calls are refused. Hands over the stream to stop, if
  // any, so that the grab, which a late buffer may be the last to let go of on the capture's
  // thread, never releases a stream there.
  platform::AudioStreamPtr closeSetup();

  // The recording so far; no buffer counts after it.
  Recording take();

 private:
  mutable std::mutex lock_;
  std::vector<uint8_t> pcm_;
  int16_t peak_ = 0;
  platform::AudioStreamPtr stream_;
  bool setupOpen_ = true;
  bool taken_ = false;
};

}  // namespace kemu::audio
