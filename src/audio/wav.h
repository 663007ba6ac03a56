// The WAV form of a recording: raw 16-bit mono PCM behind the canonical 44-byte RIFF header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kemu::audio {

// pcm: 16-bit signed little-endian mono samples, copied unchanged after the header. Nothing when
// the input does not fit the header's 32-bit fields (pcm longer than 4 294 967 259 bytes, or a
// rate that is negative or whose byte rate overflows).
std::optional<std::vector<uint8_t>> wav(std::span<const uint8_t> pcm, int64_t rate = 16000);

}  // namespace kemu::audio
