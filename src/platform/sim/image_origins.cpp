#include "platform/sim/image_origins.h"

#include <iterator>

namespace kemu::platform::sim {

uint64_t ImageOrigins::find(const Image* image) const {
  auto it = entries_.find(image);
  // An expired entry belongs to an image that has gone; another may live at its address now.
  if (it == entries_.end() || it->second.image.expired()) return 0;
  return it->second.serial;
}

void ImageOrigins::record(const ImagePtr& image, uint64_t serial) {
  // Images come and go with every command; dropping the gone ones keeps the table at the size
  // of what is alive.
  for (auto it = entries_.begin(); it != entries_.end();) {
    it = it->second.image.expired() ? entries_.erase(it) : std::next(it);
  }
  entries_[image.get()] = Entry{image, serial};
}

ImagePtr ImageOrigins::mark(ImagePtr image, uint64_t serial) {
  if (!image) return nullptr;
  std::lock_guard lock(mutex_);
  uint64_t known = find(image.get());
  if (known == serial) return image;
  if (known != 0) image = std::make_shared<const Image>(*image);
  record(image, serial);
  return image;
}

void ImageOrigins::carry(const ImagePtr& source, const ImagePtr& derived) {
  if (!source || !derived || source == derived) return;
  std::lock_guard lock(mutex_);
  uint64_t serial = find(source.get());
  if (serial != 0) record(derived, serial);
}

uint64_t ImageOrigins::of(const Image& image) {
  std::lock_guard lock(mutex_);
  return find(&image);
}

}  // namespace kemu::platform::sim
