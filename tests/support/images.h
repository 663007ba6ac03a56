// Test images: a screenshot-like picture (flat panels, text-like strokes, green bubbles and a
// noisy photo in one corner) and small patterned ones, all premultiplied RGBA.
#pragma once

#include <cstdint>
#include <random>

#include "platform/image.h"

namespace kemu::testing {

inline platform::Image screenshotLike(int64_t width, int64_t height) {
  platform::Image image{.width = width, .height = height};
  image.rgba.resize(static_cast<size_t>(width * height * 4));
  std::mt19937 noise(7);
  const double sx = width / 2880.0;
  const double sy = height / 1800.0;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const double px = x / sx;
      const double py = y / sy;
      uint8_t r = 245, g = 245, b = 245;
      if (px < 600) {
        r = g = b = 46;
      } else if (px < 1400) {
        r = g = b = 230;
      }
      if (py < 120) r -= 20, g -= 20, b -= 20;
      const int64_t cy = y % 48, cx = x % 14;
      const bool glyph =
          (cx < 2 || (cy == 20 && cx < 10) || ((x / 14 + y / 48) % 5 == 0 && cx < 8 && cy > 28));
      if (px > 700 && px < 2700 && py > 200 && py < 1500 && cy > 10 && cy < 34 && glyph &&
          (x / 300 + y / 48) % 3 != 0) {
        r = g = b = 30;
      } else if (px > 1800 && px < 2600 && (y / 200) % 2 == 0 && y % 200 > 30 && y % 200 < 170) {
        r = 149, g = 236, b = 105;
      }
      if (px > 2200 && py > 1300) {
        const double fx = (px - 2200) / 680.0, fy = (py - 1300) / 500.0;
        const int n = static_cast<int>(noise() % 40);
        r = static_cast<uint8_t>(80 + 100 * fx + n);
        g = static_cast<uint8_t>(60 + 120 * fy + n);
        b = static_cast<uint8_t>(90 + 60 * fx * fy + n);
      }
      uint8_t* p = &image.rgba[static_cast<size_t>((y * width + x) * 4)];
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  }
  return image;
}

inline platform::Image filled(int64_t width, int64_t height, uint8_t r, uint8_t g, uint8_t b,
                              uint8_t a = 255) {
  platform::Image image{.width = width, .height = height};
  image.rgba.resize(static_cast<size_t>(width * height * 4));
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = r, image.rgba[i + 1] = g, image.rgba[i + 2] = b, image.rgba[i + 3] = a;
  }
  return image;
}

}  // namespace kemu::testing
