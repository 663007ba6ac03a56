// The pixel buffer every chat-window analysis works on, and the point-to-pixel conventions the
// analysis shares: the scale s (pixels per point) and S(k), k points in whole pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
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

// The bytes of a w × h RGBA buffer; nothing for a size without pixels, or one whose byte count
// would not fit a signed 64-bit integer (so no offset into a real buffer can wrap either).
inline std::optional<size_t> rgbaBytes(int64_t w, int64_t h) {
  constexpr int64_t kMaxPixels = std::numeric_limits<int64_t>::max() / 4;
  if (w <= 0 || h <= 0 || w > kMaxPixels / h) return std::nullopt;
  const int64_t bytes = w * h * 4;
  if (static_cast<uint64_t>(bytes) > std::numeric_limits<size_t>::max()) return std::nullopt;
  return static_cast<size_t>(bytes);
}

// RGBA, 8 bits a channel, premultiplied, rows top to bottom, a row exactly 4 × w bytes.
struct Pix {
  int64_t w = 0;
  int64_t h = 0;
  std::vector<uint8_t> data;

  // Only a buffer whose bytes are exactly its w × h pixels is read; any other is taken as empty.
  bool holdsItsSize() const {
    std::optional<size_t> bytes = rgbaBytes(w, h);
    return bytes && *bytes == data.size();
  }

  // The first byte of pixel (x, y). Inside a buffer that holds its size the sum stays below
  // data.size(), so it cannot wrap.
  size_t offset(int64_t x, int64_t y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
  }

  // Callers keep 0 ≤ x < w and 0 ≤ y < h.
  Rgb at(int64_t x, int64_t y) const {
    const uint8_t* p = data.data() + offset(x, y);
    return {p[0], p[1], p[2]};
  }
};

// Each channel within tol, inclusive.
inline bool near(Rgb a, Rgb b, int tol = 6) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// The buffer of a captured image. A bitmap without pixels, one whose bytes do not fill its size,
// or one too large to address cannot be analysed and gives nothing.
inline std::optional<Pix> pixFromImage(const platform::Image& image) {
  std::optional<size_t> bytes = rgbaBytes(image.width, image.height);
  if (!bytes || *bytes != image.rgba.size()) return std::nullopt;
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
