// Sample buffers copied out of Core Media blocks; the mute flag read and written on the default
// output device.
#include "platform/macos/glue/audio.h"

#include <cstring>

namespace kemu::platform::macos {
namespace {

constexpr size_t kSampleBytes = 4;

struct Layout {
  size_t channels = 1;
  bool interleaved = true;
};

// Without a readable description the stream's own configuration holds: float, mono.
std::optional<Layout> layout(CMSampleBufferRef buffer) {
  CMFormatDescriptionRef format = CMSampleBufferGetFormatDescription(buffer);
  const AudioStreamBasicDescription* asbd =
      format != nullptr ? CMAudioFormatDescriptionGetStreamBasicDescription(format) : nullptr;
  if (asbd == nullptr) return Layout{};
  if (asbd->mFormatID != kAudioFormatLinearPCM ||
      (asbd->mFormatFlags & kAudioFormatFlagIsFloat) == 0 || asbd->mBitsPerChannel != 32 ||
      (asbd->mFormatFlags & kAudioFormatFlagIsBigEndian) != 0) {
    return std::nullopt;
  }
  Layout out;
  out.channels = asbd->mChannelsPerFrame > 0 ? asbd->mChannelsPerFrame : 1;
  out.interleaved = (asbd->mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
  return out;
}

std::optional<std::vector<uint8_t>> blockBytes(CMBlockBufferRef block) {
  size_t atOffset = 0, total = 0;
  char* data = nullptr;
  if (CMBlockBufferGetDataPointer(block, 0, &atOffset, &total, &data) != kCMBlockBufferNoErr ||
      data == nullptr) {
    return std::nullopt;
  }
  if (atOffset >= total) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(data),
                                reinterpret_cast<const uint8_t*>(data) + total);
  }
  // The pointer covers only the first piece of a block made of several.
  std::vector<uint8_t> out(total);
  if (CMBlockBufferCopyDataBytes(block, 0, total, out.data()) != kCMBlockBufferNoErr) {
    return std::nullopt;
  }
  return out;
}

constexpr AudioObjectPropertyAddress kDefaultOutput{kAudioHardwarePropertyDefaultOutputDevice,
                                                    kAudioObjectPropertyScopeGlobal,
                                                    kAudioObjectPropertyElementMain};
constexpr AudioObjectPropertyAddress kMute{
    kAudioDevicePropertyMute, kAudioDevicePropertyScopeOutput, kAudioObjectPropertyElementMain};

std::optional<AudioDeviceID> defaultOutput() {
  AudioDeviceID device = kAudioObjectUnknown;
  UInt32 size = sizeof device;
  if (AudioObjectGetPropertyData(kAudioObjectSystemObject, &kDefaultOutput, 0, nullptr, &size,
                                 &device) != 0 ||
      device == kAudioObjectUnknown) {
    return std::nullopt;
  }
  if (!AudioObjectHasProperty(device, &kMute)) return std::nullopt;
  return device;
}

}  // namespace

std::optional<std::vector<uint8_t>> monoFloatBytes(CMSampleBufferRef buffer) {
  if (buffer == nullptr) return std::nullopt;
  auto shape = layout(buffer);
  if (!shape) return std::nullopt;
  CMBlockBufferRef block = CMSampleBufferGetDataBuffer(buffer);
  if (block == nullptr) return std::nullopt;
  auto bytes = blockBytes(block);
  if (!bytes || shape->channels == 1) return bytes;

  const size_t frames = bytes->size() / (kSampleBytes * shape->channels);
  std::vector<uint8_t> first(frames * kSampleBytes);
  if (!shape->interleaved) {
    // The channels follow one another; the first fills the first part of the block.
    std::memcpy(first.data(), bytes->data(), first.size());
    return first;
  }
  for (size_t i = 0; i < frames; ++i) {
    std::memcpy(first.data() + i * kSampleBytes, bytes->data() + i * kSampleBytes * shape->channels,
                kSampleBytes);
  }
  return first;
}

std::optional<bool> outputMuted() {
  auto device = defaultOutput();
  if (!device) return std::nullopt;
  UInt32 muted = 0;
  UInt32 size = sizeof muted;
  if (AudioObjectGetPropertyData(*device, &kMute, 0, nullptr, &size, &muted) != 0) {
    return std::nullopt;
  }
  return muted != 0;
}

void setOutputMuted(bool muted) {
  auto device = defaultOutput();
  if (!device) return;
  const UInt32 value = muted ? 1 : 0;
  AudioObjectSetPropertyData(*device, &kMute, 0, nullptr, sizeof value, &value);
}

}  // namespace kemu::platform::macos
