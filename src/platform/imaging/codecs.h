// The single codecs behind Imaging: one encoder and decoder per file format, and the two drawing
// operations. Every function answers nothing rather than failing loudly, and writes nothing to
// standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/image.h"

namespace kemu::platform::imaging {

// zlib level 1 with the fixed "up" filter, in row bands deflated in parallel: screenshots are
// mostly runs that repeat the row above, and this is several times faster than the library's
// defaults at a similar size.
std::optional<std::vector<uint8_t>> encodePng(const Image& image);
// quality = round(factor × 100), clamped to 1..100; the colour is written as stored, that is
// premultiplied, which amounts to compositing over black (JPEG has no alpha).
std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double factor);

bool looksLikePng(std::span<const uint8_t> data);
bool looksLikeJpeg(std::span<const uint8_t> data);
bool looksLikeTiff(std::span<const uint8_t> data);
// Each gives a premultiplied RGBA image, or nothing for damaged, truncated or oversized data.
ImagePtr decodePng(std::span<const uint8_t> data);
ImagePtr decodeJpeg(std::span<const uint8_t> data);
ImagePtr decodeTiff(std::span<const uint8_t> data);

ImagePtr crop(const ImagePtr& image, Rect pixels);
ImagePtr scaled(const ImagePtr& image, int64_t width, int64_t height);

}  // namespace kemu::platform::imaging
