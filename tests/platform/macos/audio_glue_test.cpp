// The audio glue: sample buffers of every layout the stream may deliver, read into the mono
// float bytes the recorder takes; and the output mute through a fake audio system.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "leak_check.h"
#include "platform/macos/glue/audio.h"

namespace kemu::platform::macos {
namespace {

std::vector<uint8_t> floats(std::initializer_list<float> samples) {
  std::vector<uint8_t> out(samples.size() * 4);
  std::memcpy(out.data(), std::data(samples), out.size());
  return out;
}

AudioStreamBasicDescription floatFormat(uint32_t channels, bool interleaved) {
  AudioStreamBasicDescription f{};
  f.mSampleRate = 16000;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked |
                   (interleaved ? 0u : kAudioFormatFlagIsNonInterleaved);
  f.mChannelsPerFrame = channels;
  f.mBitsPerChannel = 32;
  return f;
}

class SampleBuffers : public LeakChecked {
 protected:
  std::optional<std::vector<uint8_t>> read(const fake::SampleBufferShape& shape) {
    Held<CMSampleBufferRef> buffer(fake::sampleBuffer(shape));
    return monoFloatBytes(buffer);
  }
};

TEST_F(SampleBuffers, EachLayoutGivesTheFirstChannel) {
  struct Case {
    const char* name;
    fake::SampleBufferShape shape;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"mono, contiguous",
       {{floats({0.5f, -0.5f, 2.0f})}, true, floatFormat(1, false)},
       floats({0.5f, -0.5f, 2.0f})},
      {"no description: the configured mono float",
       {{floats({0.25f})}, true, std::nullopt},
       floats({0.25f})},
      {"mono in three pieces",
       {{floats({0.1f}), floats({0.2f, 0.3f}), floats({0.4f})}, true, floatFormat(1, true)},
       floats({0.1f, 0.2f, 0.3f, 0.4f})},
      {"stereo, interleaved",
       {{floats({0.1f, 0.9f, 0.2f, 0.8f})}, true, floatFormat(2, true)},
       floats({0.1f, 0.2f})},
      {"stereo, one plane after the other",
       {{floats({0.1f, 0.2f, 0.9f, 0.8f})}, true, floatFormat(2, false)},
       floats({0.1f, 0.2f})},
      {"a trailing partial sample is kept for the recorder to drop",
       {{{1, 2, 3, 4, 5}}, true, floatFormat(1, false)},
       {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = read(c.shape);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, c.expected);
  }
}

TEST_F(SampleBuffers, OnlyABlockInPiecesIsCopied) {
  fake::blockCopies() = 0;
  read({{floats({0.1f, 0.2f})}, true, floatFormat(1, false)});
  EXPECT_EQ(fake::blockCopies(), 0);
  read({{floats({0.1f}), floats({0.2f})}, true, floatFormat(1, false)});
  EXPECT_EQ(fake::blockCopies(), 1);
}

TEST_F(SampleBuffers, BuffersWithoutUsableSamplesGiveNothing) {
  AudioStreamBasicDescription integers = floatFormat(1, false);
  integers.mFormatFlags = kAudioFormatFlagIsSignedInteger;
  integers.mBitsPerChannel = 16;
  AudioStreamBasicDescription doubles = floatFormat(1, false);
  doubles.mBitsPerChannel = 64;
  const std::pair<const char*, fake::SampleBufferShape> cases[] = {
      {"no data", {{}, false, floatFormat(1, false)}},
      {"no data pointer", {{floats({0.5f})}, true, floatFormat(1, false), true}},
      {"16-bit integers", {{floats({0.5f})}, true, integers}},
      {"64-bit floats", {{floats({0.5f})}, true, doubles}},
  };
  for (const auto& [name, shape] : cases) EXPECT_FALSE(read(shape).has_value()) << name;
  EXPECT_FALSE(monoFloatBytes(nullptr).has_value());
}

class OutputMute : public ::testing::Test {
 protected:
  void SetUp() override { fake::audio() = {}; }
  fake::AudioSystem& system() { return fake::audio(); }
};

TEST_F(OutputMute, ReadsAndWritesTheDefaultDevicesOutputMute) {
  system().muted = 1;
  EXPECT_EQ(outputMuted(), true);
  setOutputMuted(false);
  EXPECT_EQ(outputMuted(), false);
  setOutputMuted(true);
  EXPECT_EQ(system().writes, (std::vector<uint32_t>{0, 1}));
  ASSERT_GE(system().asked.size(), 2u);
  EXPECT_EQ(system().asked[0].mSelector, kAudioHardwarePropertyDefaultOutputDevice);
  EXPECT_EQ(system().asked[1].mScope, kAudioDevicePropertyScopeOutput);
  EXPECT_EQ(system().asked[1].mElement, 0u);
}

TEST_F(OutputMute, NothingWhereThereIsNoFlagToRead) {
  struct Case {
    const char* name;
    std::function<void(fake::AudioSystem&)> set;
  };
  const Case cases[] = {
      {"no default device", [](fake::AudioSystem& s) { s.defaultDeviceStatus = -1; }},
      {"the unknown device", [](fake::AudioSystem& s) { s.defaultDevice = kAudioObjectUnknown; }},
      {"a device without mute", [](fake::AudioSystem& s) { s.hasMute = false; }},
      {"a failed read", [](fake::AudioSystem& s) { s.muteReadStatus = -2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::audio() = {};
    c.set(system());
    EXPECT_FALSE(outputMuted().has_value());
  }
  // Writing where there is no flag changes nothing.
  fake::audio() = {};
  system().hasMute = false;
  setOutputMuted(true);
  EXPECT_TRUE(system().writes.empty());
}

}  // namespace
}  // namespace kemu::platform::macos
