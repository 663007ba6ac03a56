// The receiver: float-to-16-bit conversion, the peak, and what it accepts once a recording ends.
#include "audio/grab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kemu::audio {
namespace {

std::vector<uint8_t> floats(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(float));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

std::vector<int16_t> samples(const std::vector<uint8_t>& pcm) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    out.push_back(static_cast<int16_t>(static_cast<uint16_t>(pcm[i] | pcm[i + 1] << 8)));
  }
  return out;
}

TEST(Sample16Test, ClipsScalesAndTruncatesTowardZero) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int16_t out;
  };
  for (const Case& c :
       {Case{0.5f, 16383}, Case{-0.5f, -16383}, Case{2.0f, 32767}, Case{1.5f, 32767},
        Case{-1.5f, -32767}, Case{1.0f, 32767}, Case{-1.0f, -32767}, Case{0.0f, 0}, Case{-0.0f, 0},
        Case{1.0f / 32767, 1}, Case{0.99f / 32767, 0}, Case{-0.99f / 32767, 0},
        Case{600.5f / 32767, 600}, Case{601.5f / 32767, 601}, Case{inf, 32767}, Case{-inf, -32767},
        Case{std::nanf(""), 0}, Case{-std::nanf(""), 0}}) {
    EXPECT_EQ(sample16(c.in), c.out) << c.in;
  }
}

TEST(AudioGrabTest, AppendsLittleEndianSamplesAndTracksThePeak) {
  AudioGrab grab;
  grab.receive(floats({0.5f, -0.5f}));
  grab.receive(floats({0.25f}));
  EXPECT_EQ(grab.take().peak, 16383);

  AudioGrab loud;
  loud.receive(floats({0.5f, -0.5f, 2.0f}));
  AudioGrab::Recording recording = loud.take();
  EXPECT_EQ(samples(recording.pcm), (std::vector<int16_t>{16383, -16383, 32767}));
  EXPECT_EQ(recording.pcm[0], 0xff);  // 16383 = 0x3fff, low byte first
  EXPECT_EQ(recording.pcm[1], 0x3f);
  EXPECT_EQ(recording.peak, 32767);

  AudioGrab negative;
  negative.receive(floats({-1.0f, 0.1f}));
  EXPECT_EQ(negative.take().peak, 32767);
}

TEST(AudioGrabTest, IgnoresAPartialTrailingSampleAndEmptyBuffers) {
  AudioGrab grab;
  std::vector<uint8_t> bytes = floats({0.5f});
  bytes.push_back(0x7f);
  bytes.push_back(0x7f);
  bytes.push_back(0x7f);
  grab.receive(bytes);
  grab.receive({});
  grab.receive(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(samples(grab.take().pcm), std::vector<int16_t>{16383});
}

TEST(AudioGrabTest, BytesSinceGivesOnlyTheNewOnes) {
  AudioGrab grab;
  size_t count = 99;
  EXPECT_TRUE(grab.bytesSince(0, count).empty());
  EXPECT_EQ(count, 0u);
  grab.receive(floats({0.5f, -0.5f}));
  EXPECT_EQ(grab.bytesSince(0, count).size(), 4u);
  EXPECT_EQ(count, 4u);
  grab.receive(floats({2.0f}));
  EXPECT_EQ(samples(grab.bytesSince(4, count)), std::vector<int16_t>{32767});
  EXPECT_EQ(count, 6u);
  EXPECT_TRUE(grab.bytesSince(6, count).empty());
}

TEST(AudioGrabTest, NothingCountsAfterTheRecordingIsTaken) {
  AudioGrab grab;
  grab.receive(floats({0.1f}));
  grab.take();
  grab.receive(floats({1.0f}));
  AudioGrab::Recording after = grab.take();
  EXPECT_EQ(after.pcm.size(), 2u);
  EXPECT_EQ(after.peak, 3276);
}

TEST(AudioGrabTest, AStreamOfferedLateIsRefused) {
  struct Stream : platform::AudioStream {};
  AudioGrab grab;
  auto first = std::make_shared<Stream>();
  EXPECT_TRUE(grab.adoptStream(first));
  EXPECT_EQ(grab.closeSetup(), first);
  EXPECT_FALSE(grab.adoptStream(std::make_shared<Stream>()));
  EXPECT_EQ(grab.closeSetup(), nullptr);

  AudioGrab none;
  EXPECT_EQ(none.closeSetup(), nullptr);
  EXPECT_FALSE(none.adoptStream(std::make_shared<Stream>()));
}

}  // namespace
}  // namespace kemu::audio
