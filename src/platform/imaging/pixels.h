// What every codec shares: the size limit that keeps hostile headers from causing giant
// allocations, and the conversions between premultiplied and straight alpha.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image.h"

namespace kemu::platform::imaging {

// 64 Mi pixels (256 MiB of RGBA) is more than any screen or phone photo needs, and far less than
// a forged header may declare.
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 26;
inline constexpr uint64_t kMaxSide = 65535;

// Whether a width × height bitmap is worth allocating.
inline bool saneSize(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

// Whether the buffer really is width × height RGBA pixels of a sane size.
inline bool wellFormed(const Image& image) {
  return image.width > 0 && image.height > 0 &&
         saneSize(static_cast<uint64_t>(image.width), static_cast<uint64_t>(image.height)) &&
         image.rgba.size() == static_cast<size_t>(image.width * image.height * 4);
}

// round(c × a / 255), exactly.
inline uint8_t multiplyAlpha(unsigned c, unsigned a) {
  unsigned t = c * a + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// Straight RGBA to premultiplied, in place.
void premultiply(uint8_t* rgba, size_t pixels);
// Premultiplied RGBA to straight, such that premultiplying again gives the input back.
void unpremultiply(const uint8_t* in, uint8_t* out, size_t pixels);
bool isOpaque(const Image& image);

}  // namespace kemu::platform::imaging
