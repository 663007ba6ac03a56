#include "audio/wav.h"

#include <limits>
#include <string_view>

namespace kemu::audio {
namespace {

constexpr uint64_t kHeaderAfterSize = 36;  // the header bytes that the RIFF size counts

void put(std::vector<uint8_t>& out, std::string_view ascii) {
  out.insert(out.end(), ascii.begin(), ascii.end());
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

std::optional<std::vector<uint8_t>> wav(std::span<const uint8_t> pcm, int64_t rate) {
  constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
  uint64_t size = pcm.size();
  if (size > kMax32 - kHeaderAfterSize) return std::nullopt;
  if (rate < 0 || static_cast<uint64_t>(rate) > kMax32 / 2) return std::nullopt;

  std::vector<uint8_t> out;
  out.reserve(44 + pcm.size());
  put(out, "RIFF");
  put32(out, static_cast<uint32_t>(size + kHeaderAfterSize));
  put(out, "WAVEfmt ");
  put32(out, 16);  // format chunk size
  put16(out, 1);   // uncompressed PCM
  put16(out, 1);   // mono
  put32(out, static_cast<uint32_t>(rate));
  put32(out, static_cast<uint32_t>(rate * 2));
  put16(out, 2);   // bytes per frame
  put16(out, 16);  // bits per sample
  put(out, "data");
  put32(out, static_cast<uint32_t>(size));
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

}  // namespace kemu::audio
