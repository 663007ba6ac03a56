// The Imaging service: picks the codec by the data's signature.
#include "platform/imaging/imaging.h"

#include "platform/imaging/codecs.h"

namespace kemu::platform {
namespace {

class LibraryImaging final : public Imaging {
 public:
  std::optional<std::vector<uint8_t>> encodePng(const Image& image) override {
    return imaging::encodePng(image);
  }
  std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double quality) override {
    return imaging::encodeJpeg(image, quality);
  }
  ImagePtr decode(std::span<const uint8_t> data) override {
    if (imaging::looksLikePng(data)) return imaging::decodePng(data);
    if (imaging::looksLikeJpeg(data)) return imaging::decodeJpeg(data);
    if (imaging::looksLikeTiff(data)) return imaging::decodeTiff(data);
    return nullptr;
  }
  ImagePtr crop(const ImagePtr& image, Rect pixels) override {
    return imaging::crop(image, pixels);
  }
  ImagePtr scaled(const ImagePtr& image, int64_t width, int64_t height) override {
    return imaging::scaled(image, width, height);
  }
};

}  // namespace

std::unique_ptr<Imaging> makeImaging() {
  return std::make_unique<LibraryImaging>();
}

}  // namespace kemu::platform
