// Audio sample buffers from a capture stream in the form the recorder reads, and the default
// output device's mute flag through Core Audio.
#pragma once

#include <CoreAudio/CoreAudio.h>
#include <CoreMedia/CoreMedia.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kemu::platform::macos {

// The buffer's first channel as 32-bit float samples in native byte order. Nothing for a
// buffer without data or of another sample format. The bytes are copied out, so a block whose
// data is not contiguous reads whole.
std::optional<std::vector<uint8_t>> monoFloatBytes(CMSampleBufferRef buffer);

// Nothing when there is no default output device or it has no mute flag.
std::optional<bool> outputMuted();
void setOutputMuted(bool muted);

}  // namespace kemu::platform::macos
