// Which window each image of the simulated desktop shows: set on its captures and carried to
// every cut and enlargement of them, so a window's canned recogniser output follows its pixels
// through the analysis. Images are known by identity and held weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/image.h"

namespace kemu::platform::sim {

class ImageOrigins {
 public:
  // `image` as showing the window with that serial: itself, or a copy when the same image
  // already shows another window.
  ImagePtr mark(ImagePtr image, uint64_t serial);
  // `derived`, made from `source`, shows what `source` shows.
  void carry(const ImagePtr& source, const ImagePtr& derived);
  // The serial of the window the image shows; 0 when it shows none.
  uint64_t of(const Image& image);

 private:
  struct Entry {
    std::weak_ptr<const Image> image;
    uint64_t serial = 0;
  };
  // Called with the lock held.
  uint64_t find(const Image* image) const;
  void record(const ImagePtr& image, uint64_t serial);

  std::mutex mutex_;
  std::unordered_map<const Image*, Entry> entries_;
};

}  // namespace kemu::platform::sim
