// The pixel buffer every chat-window analysis works on, and the point-to-pixel conventions the
// analysis shares: the scale s (pixels per point) and S(k), k points in whole pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace kemu::vision {

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

// RGBA, 8 bits a channel, premultiplied, rows top to bottom, a row exactly 4 × w bytes.
struct Pix {
  int64_t w = 0;
  int64_t h = 0;
  std::vector<uint8_t> data;

  // Callers keep 0 ≤ x < w and 0 ≤ y < h.
  Rgb at(int64_t x, int64_t y) const {
    const uint8_t* p = data.data() + (y * w + x) * 4;
    return {p[0], p[1], p[2]};
  }
};

// Each channel within tol, inclusive.
inline bool near(Rgb a, Rgb b, int tol = 6) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// The buffer of a captured image. A bitmap without pixels, or whose bytes do not fill its size,
// cannot be analysed and gives nothing.
inline std::optional<Pix> pixFromImage(const platform::Image& image) {
  if (image.width <= 0 || image.height <= 0) return std::nullopt;
  if (image.width > INT32_MAX || image.height > INT32_MAX) return std::nullopt;
  if (image.rgba.size() != static_cast<size_t>(image.width * image.height * 4)) {
    return std::nullopt;
  }
  return Pix{image.width, image.height, image.rgba};
}

// Pixels per point of a capture: image width over the window's width in points (at least 1).
inline double analysisScale(int64_t imageWidth, double boundsWidth) {
  return static_cast<double>(imageWidth) / std::max(boundsWidth, 1.0);
}

// k points in pixels, truncated toward zero. A product that is not a finite number within
// ±2^62 saturates there (NaN gives 0), so no conversion is ever undefined.
inline int64_t pixels(double k, double scale) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  double v = k * scale;
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return INT64_C(4611686018427387904);
  if (v <= -kLimit) return -INT64_C(4611686018427387904);
  return static_cast<int64_t>(v);
}

}  // namespace kemu::vision
