#include "platform/imaging/imaging.h"

namespace kemu::platform {
namespace {

// Placeholder until the codecs land: encodes and decodes nothing.
class NoImaging final : public Imaging {
 public:
  std::optional<std::vector<uint8_t>> encodePng(const Image&) override { return {}; }
  std::optional<std::vector<uint8_t>> encodeJpeg(const Image&, double) override { return {}; }
  ImagePtr decode(std::span<const uint8_t>) override { return nullptr; }
  ImagePtr crop(const ImagePtr&, Rect) override { return nullptr; }
  ImagePtr scaled(const ImagePtr&, int64_t, int64_t) override { return nullptr; }
};

}  // namespace

std::unique_ptr<Imaging> makeImaging() { return std::make_unique<NoImaging>(); }

}  // namespace kemu::platform
