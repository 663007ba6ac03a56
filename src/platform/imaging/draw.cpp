// Cutting a pixel rectangle out of an image, and drawing an image at another size with cairo.
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <new>

#include "platform/imaging/codecs.h"
#include "platform/imaging/pixels.h"

namespace kemu::platform::imaging {
namespace {

// cairo's image surfaces hold at most this many pixels a side.
constexpr int64_t kMaxCairoSide = 32767;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface makeSurface(int64_t width, int64_t height) {
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                            static_cast<int>(height)),
                 cairo_surface_destroy);
}

// cairo's ARGB32 is a premultiplied native-endian word; Image is premultiplied RGBA bytes.
void toCairo(const Image& image, cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  uint8_t* base = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint8_t* src = image.rgba.data();
  for (int64_t y = 0; y < image.height; ++y) {
    uint8_t* row = base + y * stride;
    for (int64_t x = 0; x < image.width; ++x, src += 4) {
      uint32_t word = uint32_t{src[3]} << 24 | uint32_t{src[0]} << 16 | uint32_t{src[1]} << 8 |
                      uint32_t{src[2]};
      std::memcpy(row + x * 4, &word, 4);
    }
  }
  cairo_surface_mark_dirty(surface);
}

void fromCairo(cairo_surface_t* surface, Image& image) {
  cairo_surface_flush(surface);
  const uint8_t* base = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint8_t* dst = image.rgba.data();
  for (int64_t y = 0; y < image.height; ++y) {
    const uint8_t* row = base + y * stride;
    for (int64_t x = 0; x < image.width; ++x, dst += 4) {
      uint32_t word;
      std::memcpy(&word, row + x * 4, 4);
      dst[0] = static_cast<uint8_t>(word >> 16);
      dst[1] = static_cast<uint8_t>(word >> 8);
      dst[2] = static_cast<uint8_t>(word);
      dst[3] = static_cast<uint8_t>(word >> 24);
    }
  }
}

}  // namespace

ImagePtr crop(const ImagePtr& image, Rect pixels) {
  if (!image || !wellFormed(*image)) return nullptr;
  if (!std::isfinite(pixels.x) || !std::isfinite(pixels.y) || !std::isfinite(pixels.width) ||
      !std::isfinite(pixels.height) || pixels.width == 0 || pixels.height == 0) {
    return nullptr;
  }
  // Widened outwards to whole pixels, then clipped to the image, in doubles so that far-off
  // rectangles cannot overflow.
  const double x0 = std::max(0.0, std::floor(pixels.minX()));
  const double y0 = std::max(0.0, std::floor(pixels.minY()));
  const double x1 = std::min(static_cast<double>(image->width), std::ceil(pixels.maxX()));
  const double y1 = std::min(static_cast<double>(image->height), std::ceil(pixels.maxY()));
  if (!(x1 > x0) || !(y1 > y0)) return nullptr;
  const auto left = static_cast<int64_t>(x0);
  const auto top = static_cast<int64_t>(y0);
  auto out = std::make_shared<Image>();
  out->width = static_cast<int64_t>(x1) - left;
  out->height = static_cast<int64_t>(y1) - top;
  try {
    out->rgba.resize(static_cast<size_t>(out->width * out->height * 4));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(out->width) * 4;
  for (int64_t y = 0; y < out->height; ++y) {
    std::memcpy(out->rgba.data() + y * rowBytes,
                image->rgba.data() + ((top + y) * image->width + left) * 4, rowBytes);
  }
  return out;
}

ImagePtr scaled(const ImagePtr& image, int64_t width, int64_t height) {
  if (!image || !wellFormed(*image) || width <= 0 || height <= 0 ||
      !saneSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    return nullptr;
  }
  if (width == image->width && height == image->height) return image;
  if (image->width > kMaxCairoSide || image->height > kMaxCairoSide || width > kMaxCairoSide ||
      height > kMaxCairoSide) {
    return nullptr;
  }
  auto out = std::make_shared<Image>();
  out->width = width;
  out->height = height;
  try {
    out->rgba.resize(static_cast<size_t>(width * height * 4));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  Surface source = makeSurface(image->width, image->height);
  Surface target = makeSurface(width, height);
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) {
    return nullptr;
  }
  toCairo(*image, source.get());
  cairo_t* cr = cairo_create(target.get());
  cairo_scale(cr, static_cast<double>(width) / image->width,
              static_cast<double>(height) / image->height);
  cairo_set_source_surface(cr, source.get(), 0, 0);
  // BEST is cairo's bicubic/Lanczos convolution; PAD keeps the edges from fading to transparent.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!ok) return nullptr;
  fromCairo(target.get(), *out);
  return out;
}

}  // namespace kemu::platform::imaging
