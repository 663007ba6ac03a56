// The WAV wrapping: header fields, the samples untouched, refusals, and a standard reader's view.
#include "audio/wav.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace kemu::audio {
namespace {

uint32_t read32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t read16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
std::string ascii(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return {b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n)};
}

TEST(WavTest, HeaderFieldsFollowLengthAndRate) {
  struct Case {
    size_t bytes;
    int64_t rate;
  };
  for (const Case& c : {Case{0, 16000}, Case{64000, 16000}, Case{3, 8000}, Case{2, 44100}}) {
    std::vector<uint8_t> pcm(c.bytes, 0x5a);
    auto file = wav(pcm, c.rate);
    ASSERT_TRUE(file) << c.bytes;
    ASSERT_EQ(file->size(), 44 + c.bytes);
    EXPECT_EQ(ascii(*file, 0, 4), "RIFF");
    EXPECT_EQ(read32(*file, 4), c.bytes + 36);
    EXPECT_EQ(ascii(*file, 8, 8), "WAVEfmt ");
    EXPECT_EQ(read32(*file, 16), 16u);
    EXPECT_EQ(read16(*file, 20), 1);
    EXPECT_EQ(read16(*file, 22), 1);
    EXPECT_EQ(read32(*file, 24), c.rate);
    EXPECT_EQ(read32(*file, 28), c.rate * 2);
    EXPECT_EQ(read16(*file, 32), 2);
    EXPECT_EQ(read16(*file, 34), 16);
    EXPECT_EQ(ascii(*file, 36, 4), "data");
    EXPECT_EQ(read32(*file, 40), c.bytes);
  }
}

TEST(WavTest, DefaultRateIs16000AndSamplesAreCopiedByteForByte) {
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 1001; ++i) pcm.push_back(static_cast<uint8_t>(i * 37 + 11));
  auto file = wav(pcm);
  ASSERT_TRUE(file);
  EXPECT_EQ(read32(*file, 24), 16000u);
  EXPECT_EQ(std::vector<uint8_t>(file->begin() + 44, file->end()), pcm);
}

TEST(WavTest, RefusesWhatTheHeaderCannotHold) {
  std::vector<uint8_t> two(2);
  EXPECT_TRUE(wav(two, 2147483647));
  EXPECT_EQ(read32(*wav(two, 2147483647), 28), 4294967294u);
  EXPECT_FALSE(wav(two, 2147483648));
  EXPECT_FALSE(wav(two, -1));
  EXPECT_TRUE(wav(two, 0));

  // One byte too long for the RIFF size: mapped but never touched, so no memory is spent.
  const size_t tooLong = 4294967260u;
  void* region =
      mmap(nullptr, tooLong, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  EXPECT_FALSE(wav({static_cast<const uint8_t*>(region), tooLong}));
  munmap(region, tooLong);
}

TEST(WavTest, StandardReaderReadsItBack) {
  std::vector<uint8_t> pcm;
  for (int16_t sample : {0, 1, -1, 32767, -32767, 12345, -600, 601}) {
    pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample)));
    pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
  }
  auto file = wav(pcm, 16000);
  ASSERT_TRUE(file);
  std::string path = ::testing::TempDir() + "kemu_wav_" + std::to_string(getpid()) + ".wav";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file->data()), static_cast<long>(file->size()));

  std::string script =
      "import sys, wave, struct\n"
      "w = wave.open(sys.argv[1], 'rb')\n"
      "n = w.getnframes()\n"
      "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), n,\n"
      "      *struct.unpack('<%dh' % n, w.readframes(n)))\n";
  std::string command = "python3 -c \"" + script + "\" " + path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  int status = pclose(pipe);
  std::remove(path.c_str());
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "1 2 16000 8 0 1 -1 32767 -32767 12345 -600 601\n");
}

}  // namespace
}  // namespace kemu::audio
