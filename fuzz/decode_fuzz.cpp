// Fuzzes the image decoders the way "clip_media" reaches them: pasteboard bytes decoded, then
// written back out as JPEG.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/imaging/imaging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<kemu::platform::Imaging> imaging = kemu::platform::makeImaging();
  kemu::platform::ImagePtr image = imaging->decode(std::span<const uint8_t>(data, size));
  if (!image) return 0;
  // A decoded image is whole: its buffer holds exactly its pixels.
  if (image->width <= 0 || image->height <= 0 ||
      image->rgba.size() != static_cast<size_t>(image->width * image->height * 4)) {
    std::abort();
  }
  (void)imaging->encodeJpeg(*image, 0.9);
  return 0;
}
