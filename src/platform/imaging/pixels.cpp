// Alpha conversions shared by the codecs.
#include "platform/imaging/pixels.h"

#include <algorithm>

namespace kemu::platform::imaging {

void premultiply(uint8_t* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    unsigned a = rgba[3];
    if (a == 255) continue;
    rgba[0] = multiplyAlpha(rgba[0], a);
    rgba[1] = multiplyAlpha(rgba[1], a);
    rgba[2] = multiplyAlpha(rgba[2], a);
  }
}

void unpremultiply(const uint8_t* in, uint8_t* out, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
    unsigned a = in[3];
    out[3] = static_cast<uint8_t>(a);
    for (int c = 0; c < 3; ++c) {
      if (a == 255) {
        out[c] = in[c];
      } else if (a == 0) {
        out[c] = 0;
      } else {
        out[c] = static_cast<uint8_t>(std::min(255u, (in[c] * 255u + a / 2) / a));
      }
    }
  }
}

bool isOpaque(const Image& image) {
  const uint8_t* p = image.rgba.data();
  const uint8_t* end = p + image.rgba.size();
  for (p += 3; p < end; p += 4) {
    if (*p != 255) return false;
  }
  return true;
}

}  // namespace kemu::platform::imaging
