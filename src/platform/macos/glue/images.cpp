// CGImage in and out of plain RGBA, through data providers and bitmap contexts.
#include "platform/macos/glue/images.h"

#include <cmath>
#include <limits>
#include <memory>

#include "platform/macos/glue/cf.h"

namespace kemu::platform::macos {
namespace {

// The interface's layout: R, G, B, A bytes in that order, colour premultiplied.
constexpr auto kRgbaPremultiplied = static_cast<CGBitmapInfo>(
    static_cast<uint32_t>(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder32Big);

struct ColorSpace {
  CGColorSpaceRef ref = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
  ~ColorSpace() { CGColorSpaceRelease(ref); }
};

void freePixels(void* info, const void*, size_t) {
  delete static_cast<std::vector<uint8_t>*>(info);
}

bool consistent(const Image& image) {
  return image.width > 0 && image.height > 0 &&
         image.width <= std::numeric_limits<int32_t>::max() / 4 &&
         image.rgba.size() ==
             static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
}

}  // namespace

CGImageRef createCGImage(const Image& image) {
  if (!consistent(image)) return nullptr;
  auto pixels = std::make_unique<std::vector<uint8_t>>(image.rgba);
  const void* data = pixels->data();
  const size_t size = pixels->size();
  CGDataProviderRef provider = CGDataProviderCreateWithData(pixels.get(), data, size, freePixels);
  if (provider == nullptr) return nullptr;
  pixels.release();  // the provider frees them
  ColorSpace space;
  const auto width = static_cast<size_t>(image.width);
  CGImageRef out =
      CGImageCreate(width, static_cast<size_t>(image.height), 8, 32, width * 4, space.ref,
                    kRgbaPremultiplied, provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return out;
}

ImagePtr imageFrom(CGImageRef image) {
  if (image == nullptr) return nullptr;
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  if (width == 0 || height == 0 || width > std::numeric_limits<int32_t>::max() / 4 ||
      height > std::numeric_limits<int32_t>::max() / width / 4) {
    return nullptr;
  }
  auto out = std::make_shared<Image>();
  out->width = static_cast<int64_t>(width);
  out->height = static_cast<int64_t>(height);
  out->rgba.assign(width * height * 4, 0);
  ColorSpace space;
  CGContextRef context = CGBitmapContextCreate(out->rgba.data(), width, height, 8, width * 4,
                                               space.ref, kRgbaPremultiplied);
  if (context == nullptr) return nullptr;
  CGContextDrawImage(
      context, CGRect{{0, 0}, {static_cast<CGFloat>(width), static_cast<CGFloat>(height)}}, image);
  CGContextRelease(context);
  return out;
}

RecognizedText recognizedLine(std::string text, float confidence, CGRect box) {
  if (!(confidence >= 0)) confidence = 0;  // NaN too
  if (confidence > 1) confidence = 1;
  return RecognizedText{std::move(text), confidence,
                        Rect{box.origin.x, box.origin.y, box.size.width, box.size.height}};
}

}  // namespace kemu::platform::macos
