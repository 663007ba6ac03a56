// Byte helpers for tests that carry images through replies and scenes: Base64 decoding and a
// tiny hand-made TIFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kemu::testing {

inline std::vector<uint8_t> fromBase64(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    auto v = alphabet.find(c);
    if (v == std::string::npos) return {};
    buffer = buffer << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(buffer >> bits));
    }
  }
  return out;
}

// A little-endian baseline TIFF: one uncompressed RGB strip of `rgb`, under a header that may
// declare more than the strip holds.
inline std::vector<uint8_t> tinyTiff(uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                           {259, 3, 1},     {262, 3, 2},      {273, 4, dataAt},
                           {277, 3, 3},     {278, 4, height}, {279, 4, width * height * 3}};
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  le(9, 2);
  for (const Entry& e : entries) {
    le(e.tag, 2), le(e.type, 2), le(1, 4);
    le(e.value, e.type == 3 ? 2 : 4);
    if (e.type == 3) le(0, 2);
  }
  le(0, 4);
  out.insert(out.end(), rgb.begin(), rgb.end());
  return out;
}

}  // namespace kemu::testing
