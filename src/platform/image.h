// Bitmaps, their codecs and the few drawing operations the analysis needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.h"

namespace kemu::platform {

// An RGBA bitmap, 8 bits a channel, colour premultiplied by alpha, rows top to bottom with no
// padding (a row is exactly 4 × width bytes).
struct Image {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> rgba;
};
using ImagePtr = std::shared_ptr<const Image>;

class Imaging {
 public:
  virtual ~Imaging() = default;

  virtual std::optional<std::vector<uint8_t>> encodePng(const Image& image) = 0;
  // quality on the platform's 0-to-1 compression-factor scale.
  virtual std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double quality) = 0;
  // PNG, JPEG or TIFF data to a bitmap; nothing for anything else or for damaged data.
  virtual ImagePtr decode(std::span<const uint8_t> data) = 0;
  // The part of the image inside a pixel rectangle, widened to whole pixels and clipped to the
  // image; nothing when that leaves no pixel.
  virtual ImagePtr crop(const ImagePtr& image, Rect pixels) = 0;
  // The image drawn into width × height pixels with high-quality interpolation.
  virtual ImagePtr scaled(const ImagePtr& image, int64_t width, int64_t height) = 0;
};

}  // namespace kemu::platform
