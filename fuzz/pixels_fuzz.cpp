// Fuzzes the pixel analysis behind "items" and "scan" on small and odd-sized images. The input
// paints rectangles in a few chat-window colours over a background, so layouts, bubbles and
// badges turn up far more often than in random bytes; the rest picks the scale and the regions.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/wire.h"
#include "vision/incoming.h"
#include "vision/items.h"
#include "vision/pix.h"
#include "vision/scan.h"

namespace {

using kemu::vision::Pix;

constexpr std::array<std::array<uint8_t, 3>, 12> kColours{{{245, 245, 245},
                                                           {237, 237, 237},
                                                           {255, 255, 255},
                                                           {149, 236, 105},
                                                           {250, 81, 81},
                                                           {46, 46, 46},
                                                           {231, 231, 231},
                                                           {128, 128, 128},
                                                           {0, 0, 0},
                                                           {220, 220, 220},
                                                           {255, 0, 0},
                                                           {87, 107, 149}}};
constexpr std::array<double, 8> kScales{1.0, 2.0, 1.5, 3.0, 0.5, 0.01, 100.0, 2.0 / 3.0};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return used_ >= size_; }
  uint8_t next() { return used_ < size_ ? data_[used_++] : 0; }
  int64_t wide() {
    int64_t v = 0;
    for (int i = 0; i < 2; ++i) v = v * 256 + next();
    return v - 16384;  // both signs, now and then beyond the image
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

void paint(Pix& pix, int64_t x0, int64_t y0, int64_t w, int64_t h,
           const std::array<uint8_t, 3>& c) {
  for (int64_t y = y0; y < std::min(pix.h, y0 + h); ++y) {
    for (int64_t x = x0; x < std::min(pix.w, x0 + w); ++x) {
      uint8_t* p = pix.data.data() + (y * pix.w + x) * 4;
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  Pix pix;
  pix.w = 1 + in.next() % 200;
  pix.h = 1 + in.next() % 200;
  const double scale = kScales[in.next() % kScales.size()];
  const int64_t limit = static_cast<int64_t>(in.next() % 16) - 2;
  const bool all = in.next() & 1;
  pix.data.assign(static_cast<size_t>(pix.w * pix.h * 4), 0);
  paint(pix, 0, 0, pix.w, pix.h, kColours[in.next() % kColours.size()]);
  std::array<int64_t, 4> region{in.wide(), in.wide(), in.wide(), in.wide()};
  std::array<int64_t, 2> badges{in.wide(), in.wide()};
  while (!in.empty()) {
    int64_t x = in.next() % pix.w, y = in.next() % pix.h;
    int64_t w = 1 + in.next() % pix.w, h = 1 + in.next() % pix.h;
    paint(pix, x, y, w, h, kColours[in.next() % kColours.size()]);
  }

  kemu::vision::LayoutResult result = kemu::vision::incomingItems(pix, scale, limit, all);
  if (kemu::wire::serializeLine(kemu::vision::itemsReply(result, {0, 0, 100, 100})).empty()) {
    std::abort();
  }
  if (const auto* layout = std::get_if<kemu::vision::ChatLayout>(&result)) {
    if (limit <= 0 && !layout->items.empty()) std::abort();
    for (const auto& item : layout->items) {
      if (item.x < 0 || item.y < 0 || item.w <= 0 || item.h <= 0 || item.x + item.w > pix.w ||
          item.y + item.h > pix.h) {
        std::abort();
      }
    }
  }
  const int64_t nav = kemu::vision::navRight(pix, scale);
  (void)kemu::vision::regionHash(pix, region[0], region[1], region[2], region[3]);
  (void)kemu::vision::regionHash(pix, 0, 0, nav, pix.h);
  for (const auto& blob : kemu::vision::redBlobs(pix, badges[0], badges[1])) {
    if (blob[4] < 6 || blob[0] < 0 || blob[1] < 0 || blob[0] + blob[2] > pix.w ||
        blob[1] + blob[3] > pix.h) {
      std::abort();
    }
  }
  return 0;
}
