// Images on the simulated desktop: the shared codecs and drawing, with each cut or enlargement
// showing the window its source shows.
#include "platform/sim/services.h"

namespace kemu::platform::sim {

std::optional<std::vector<uint8_t>> SimImaging::encodePng(const Image& image) {
  return inner_->encodePng(image);
}

std::optional<std::vector<uint8_t>> SimImaging::encodeJpeg(const Image& image, double quality) {
  return inner_->encodeJpeg(image, quality);
}

ImagePtr SimImaging::decode(std::span<const uint8_t> data) {
  return inner_->decode(data);
}

ImagePtr SimImaging::crop(const ImagePtr& image, Rect pixels) {
  ImagePtr part = inner_->crop(image, pixels);
  w_.origins.carry(image, part);
  return part;
}

ImagePtr SimImaging::scaled(const ImagePtr& image, int64_t width, int64_t height) {
  ImagePtr out = inner_->scaled(image, width, height);
  w_.origins.carry(image, out);
  return out;
}

}  // namespace kemu::platform::sim
