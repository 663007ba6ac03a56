// The chat pane's edge, background and input area, then the items between them, found from
// the newest (lowest) upward and classified by the avatar beside them.
#include "vision/incoming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace kemu::vision {
namespace {

constexpr int64_t kNoLeft = std::numeric_limits<int64_t>::max();

// Tolerances per channel.
constexpr int kEdgeTol = 2;
constexpr int kInputRowTol = 3;
constexpr int kInputProbeTol = 2;
constexpr int kContentTol = 5;
constexpr int kAvatarTol = 12;

const uint8_t* pixel(const Pix& pix, int64_t x, int64_t y) {
  return pix.data.data() + pix.offset(x, y);
}

bool off(const uint8_t* p, Rgb c, int tol) {
  return std::abs(p[0] - c.r) > tol || std::abs(p[1] - c.g) > tol || std::abs(p[2] - c.b) > tol;
}

bool offEach(const uint8_t* a, const uint8_t* b, int tol) {
  return std::abs(a[0] - b[0]) > tol || std::abs(a[1] - b[1]) > tol || std::abs(a[2] - b[2]) > tol;
}

// Ranges are clipped to the buffer before they are read, so no image size or scale can make a
// read leave it.
int64_t clip(int64_t v, int64_t size) {
  return std::clamp<int64_t>(v, 0, size);
}

// The colour bytes of two pixels as one word each, alpha masked off, so that runs of exact
// background are passed over four pixels at a time.
constexpr uint64_t kColourMask = 0x00FFFFFF00FFFFFFull;

uint64_t twoPixels(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v & kColourMask;
}

uint64_t backgroundPair(Rgb bg) {
  uint8_t one[8] = {
      static_cast<uint8_t>(bg.r), static_cast<uint8_t>(bg.g), static_cast<uint8_t>(bg.b), 0,
      static_cast<uint8_t>(bg.r), static_cast<uint8_t>(bg.g), static_cast<uint8_t>(bg.b), 0};
  uint64_t v;
  std::memcpy(&v, one, 8);
  return v;
}

// The first column in [x0, x1) of row y off the background by more than kContentTol, or x1.
int64_t firstContent(const Pix& pix, int64_t y, int64_t x0, int64_t x1, Rgb bg, uint64_t bg2) {
  const uint8_t* row = pixel(pix, 0, y);
  int64_t x = x0;
  for (; x + 4 <= x1; x += 4) {
    const uint8_t* p = row + x * 4;
    if (((twoPixels(p) ^ bg2) | (twoPixels(p + 8) ^ bg2)) == 0) continue;
    for (int64_t i = x; i < x + 4; ++i) {
      if (off(row + i * 4, bg, kContentTol)) return i;
    }
  }
  for (; x < x1; ++x) {
    if (off(row + x * 4, bg, kContentTol)) return x;
  }
  return x1;
}

// The last such column in [x0, x1), or x0 − 1.
int64_t lastContent(const Pix& pix, int64_t y, int64_t x0, int64_t x1, Rgb bg, uint64_t bg2) {
  const uint8_t* row = pixel(pix, 0, y);
  int64_t x = x1;
  for (; x - 4 >= x0; x -= 4) {
    const uint8_t* p = row + (x - 4) * 4;
    if (((twoPixels(p) ^ bg2) | (twoPixels(p + 8) ^ bg2)) == 0) continue;
    for (int64_t i = x - 1; i >= x - 4; --i) {
      if (off(row + i * 4, bg, kContentTol)) return i;
    }
  }
  for (--x; x >= x0; --x) {
    if (off(row + x * 4, bg, kContentTol)) return x;
  }
  return x0 - 1;
}

struct Analysis {
  const Pix& pix;
  double s;
  bool all;
  int64_t chatLeft = 0;
  int64_t inputTop = 0;
  Rgb bg;
  uint64_t bg2 = 0;
  int64_t xa = 0;  // content columns [xa, xb), clipped
  int64_t xb = 0;

  int64_t S(double k) const { return pixels(k, s); }

  bool rowHasContent(int64_t y) const {
    return xa < xb && firstContent(pix, y, xa, xb, bg, bg2) < xb;
  }

  // Whether some row in stride [y0, y1) by 2 has more than (x1 − x0) / 4 samples, x stride
  // [x0, x1) by 2, off the background by more than kAvatarTol.
  bool avatar(int64_t y0, int64_t y1, int64_t x0, int64_t x1) const {
    int64_t threshold = (x1 - x0) / 4;
    int64_t cx0 = clip(x0, pix.w);
    int64_t cx1 = clip(x1, pix.w);
    for (int64_t y = clip(y0, pix.h); y < clip(y1, pix.h); y += 2) {
      const uint8_t* row = pixel(pix, 0, y);
      int64_t count = 0;
      for (int64_t x = cx0; x < cx1; x += 2) count += off(row + x * 4, bg, kAvatarTol);
      if (count > threshold) return true;
    }
    return false;
  }

  // Left and right content extents over rows stride [y0, y1] by 2 and columns [x0, x1).
  void extents(int64_t y0, int64_t y1, int64_t x0, int64_t x1, int64_t& left,
               int64_t& right) const {
    left = kNoLeft;
    right = 0;
    x0 = clip(x0, pix.w);
    x1 = clip(x1, pix.w);
    if (x0 >= x1) return;
    for (int64_t y = clip(y0, pix.h); y <= y1 && y < pix.h; y += 2) {
      int64_t first = firstContent(pix, y, x0, x1, bg, bg2);
      if (first == x1) continue;
      left = std::min(left, first);
      right = std::max(right, lastContent(pix, y, first, x1, bg, bg2));
    }
  }
};

bool findChatLeft(Analysis& a) {
  const Pix& pix = a.pix;
  int64_t x0 = a.S(120);
  int64_t x1 = std::min((2 * pix.w) / 3, pix.w - a.S(200));
  // An inverted range (a very narrow image) holds no columns either.
  if (x0 >= x1) return false;
  // The neighbour x + 1 must exist too.
  x1 = std::min(x1, pix.w - 1);
  int64_t y0 = a.S(70);
  int64_t y1 = pix.h - a.S(20);
  std::vector<int64_t> counts(static_cast<size_t>(std::max<int64_t>(x1 - x0, 0)), 0);
  for (int64_t y = clip(y0, pix.h); y < clip(y1, pix.h); y += 3) {
    const uint8_t* row = pixel(pix, 0, y);
    for (int64_t x = x0; x < x1; ++x) {
      // Most neighbours are identical: one masked comparison settles them.
      uint64_t pair = twoPixels(row + x * 4);
      if ((pair & 0xFFFFFF) == (pair >> 32)) continue;
      counts[static_cast<size_t>(x - x0)] += offEach(row + x * 4, row + x * 4 + 4, kEdgeTol);
    }
  }
  int64_t best = 0;
  int64_t bestCount = 0;
  for (int64_t x = x0; x < x1; ++x) {
    if (counts[static_cast<size_t>(x - x0)] > bestCount) {
      bestCount = counts[static_cast<size_t>(x - x0)];
      best = x + 1;
    }
  }
  a.chatLeft = best;
  return best != 0 && bestCount >= (pix.h - a.S(20) - a.S(70)) / 9;
}

bool findBackground(Analysis& a) {
  const Pix& pix = a.pix;
  int64_t x = a.chatLeft + a.S(6);
  if (x < 0 || x >= pix.w) return false;
  std::vector<uint32_t> samples;
  for (int64_t y = pix.h / 5; y < (3 * pix.h) / 4; y += 2) {
    const uint8_t* p = pixel(pix, x, y);
    samples.push_back(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
  }
  if (samples.empty()) return false;
  std::sort(samples.begin(), samples.end());
  // Ties go to the smallest colour value.
  uint32_t best = samples[0];
  size_t bestRun = 0;
  for (size_t i = 0; i < samples.size();) {
    size_t j = i;
    while (j < samples.size() && samples[j] == samples[i]) ++j;
    if (j - i > bestRun) {
      bestRun = j - i;
      best = samples[i];
    }
    i = j;
  }
  a.bg = {static_cast<int>(best >> 16), static_cast<int>((best >> 8) & 0xFF),
          static_cast<int>(best & 0xFF)};
  a.bg2 = backgroundPair(a.bg);
  return true;
}

void findInputTop(Analysis& a) {
  const Pix& pix = a.pix;
  const int64_t h = pix.h;
  a.inputTop = h - a.S(140);

  // Primary: the first row at least nine tenths off the background.
  int64_t cx0 = clip(a.chatLeft + a.S(16), pix.w);
  int64_t cx1 = clip(pix.w - a.S(16), pix.w);
  int64_t n = cx0 < cx1 ? (cx1 - cx0 + 1) / 2 : 0;
  int64_t allowed = n - (9 * n + 9) / 10;
  for (int64_t y = (2 * h) / 5; y < h - a.S(30) && y < h; ++y) {
    const uint8_t* row = pixel(pix, 0, y);
    // The row fails as soon as more than a tenth of its samples sit on the background.
    int64_t onBackground = 0;
    bool fails = false;
    for (int64_t x = cx0; x < cx1; x += 2) {
      if (!off(row + x * 4, a.bg, kInputRowTol) && ++onBackground > allowed) {
        fails = true;
        break;
      }
    }
    if (!fails) {
      a.inputTop = y;
      return;
    }
  }

  // Fallback: upward from near the bottom, the first clear row after a row that is not.
  int64_t start = h - a.S(8);
  if (!(h / 3 < start)) return;
  start = std::min(start, h - 1);
  int64_t xm = (a.chatLeft + pix.w) / 2;
  int64_t probes[3] = {xm, xm - a.S(60), xm + a.S(60)};
  for (int64_t& x : probes) x = std::clamp<int64_t>(x, 0, pix.w - 1);
  bool sawBusy = false;
  for (int64_t y = start; y >= h / 3 + 1; --y) {
    bool clear = true;
    for (int64_t x : probes) clear = clear && !off(pixel(pix, x, y), a.bg, kInputProbeTol);
    if (clear && sawBusy) {
      a.inputTop = y;
      return;
    }
    if (!clear) sawBusy = true;
  }
}

// The item being gathered while the rows are walked upward.
struct Scan {
  int64_t bottom = -1;
  int64_t top = -1;
  int64_t left = kNoLeft;
  int64_t right = 0;
  std::vector<Item> items;
};

// Share of the most common 6-bit-per-channel colour and the number of such colours, sampled
// every third row and column of the item.
Colours colourStats(const Analysis& a, const Scan& scan, std::vector<uint32_t>& counts,
                    std::vector<uint32_t>& touched) {
  int64_t n = 0;
  uint32_t m = 0;
  touched.clear();
  int64_t x1 = std::min(scan.right, a.pix.w);
  for (int64_t y = scan.top; y < scan.bottom; y += 3) {
    const uint8_t* row = pixel(a.pix, 0, y);
    for (int64_t x = scan.left; x < x1; x += 3) {
      const uint8_t* p = row + x * 4;
      uint32_t key = static_cast<uint32_t>(p[0] >> 2) << 12 |
                     static_cast<uint32_t>(p[1] >> 2) << 6 | static_cast<uint32_t>(p[2] >> 2);
      if (counts[key]++ == 0) touched.push_back(key);
      m = std::max(m, counts[key]);
      ++n;
    }
  }
  for (uint32_t key : touched) counts[key] = 0;
  return {
      std::round(static_cast<double>(m) / static_cast<double>(std::max<int64_t>(n, 1)) * 100) / 100,
      static_cast<int64_t>(touched.size())};
}

void flush(const Analysis& a, Scan& scan, std::vector<uint32_t>& counts,
           std::vector<uint32_t>& touched) {
  if (scan.bottom < 0) return;
  const int64_t top = scan.top;
  const int64_t bottom = scan.bottom;
  const int64_t w = a.pix.w;
  std::optional<Side> side;

  int64_t avatarEnd = std::min(top + a.S(34), bottom);
  if (avatarEnd > top) {
    if (a.avatar(top, avatarEnd, a.chatLeft + a.S(20), a.chatLeft + a.S(56))) {
      side = Side::in;
    } else if (a.all) {
      side = a.avatar(top, avatarEnd, w - a.S(62), w - a.S(26)) ? Side::out : Side::sys;
    }
  } else if (a.all) {
    side = Side::sys;
  }

  if (side == Side::in && bottom - top > a.S(14)) {
    Colours colours = colourStats(a, scan, counts, touched);

    int64_t nameH = 0;
    int64_t left = scan.left;
    int64_t right = scan.right;
    int64_t k = top;
    if (a.xa < a.xb) {
      while (k <= bottom && a.rowHasContent(k)) ++k;
    }
    if (k - top <= a.S(18) && k < bottom) {
      int64_t m = k;
      while (m <= bottom && !a.rowHasContent(m)) ++m;
      if (m < bottom && m - k >= std::max<int64_t>(2, a.S(2))) {
        int64_t newLeft = 0;
        int64_t newRight = 0;
        a.extents(m, bottom, a.xa, a.xb, newLeft, newRight);
        if (newRight != 0) {
          nameH = m - top;
          left = newLeft;
          right = newRight;
        }
      }
    }
    scan.items.push_back(
        {left, top + nameH, right - left + 1, bottom - top - nameH + 1, Side::in, nameH, colours});
  } else if (side == Side::out && bottom - top > a.S(14)) {
    int64_t left = 0;
    int64_t right = 0;
    a.extents(top, bottom, a.xa, w - a.S(62) - a.S(4), left, right);
    if (right > 0) scan.items.push_back({left, top, right - left + 1, bottom - top + 1, Side::out});
  } else if (side == Side::sys && bottom - top >= a.S(6)) {
    scan.items.push_back({scan.left, top, scan.right - scan.left + 1, bottom - top + 1, Side::sys});
  }

  scan.bottom = -1;
  scan.top = -1;
  scan.left = kNoLeft;
  scan.right = 0;
}

}  // namespace

LayoutResult incomingItems(const Pix& pix, double scale, int64_t limit, bool all) {
  // No pixels, or a buffer that does not hold its size: nothing can be read.
  if (!pix.holdsItsSize()) return LayoutError::noLayout;
  // A scale that is not a positive number gives no lengths to work with; one so large that
  // S(120) + S(200) reaches the width leaves no candidate column for the edge anyway.
  if (!(scale > 0) || !std::isfinite(scale) || scale * 320 >= static_cast<double>(pix.w) + 2) {
    return LayoutError::noLayout;
  }

  Analysis a{pix, scale, all};
  if (!findChatLeft(a)) return LayoutError::noLayout;
  if (!findBackground(a)) return LayoutError::noBackground;
  findInputTop(a);

  a.xa = clip(a.chatLeft + a.S(62), pix.w);
  a.xb = clip(pix.w - a.S(16), pix.w);

  Scan scan;
  std::vector<uint32_t> counts;
  std::vector<uint32_t> touched;
  if (limit > 0) counts.assign(size_t{1} << 18, 0);
  int64_t gap = 0;
  const auto full = [&] { return static_cast<int64_t>(scan.items.size()) >= limit; };
  for (int64_t y = std::min(a.inputTop - 1, pix.h - 1); y >= a.S(60) + 1 && y >= 0; --y) {
    if (full()) break;
    int64_t first = a.xa < a.xb ? firstContent(pix, y, a.xa, a.xb, a.bg, a.bg2) : a.xb;
    if (a.xa < a.xb && first < a.xb) {
      if (scan.bottom < 0) scan.bottom = y;
      scan.top = y;
      scan.left = std::min(scan.left, first);
      scan.right = std::max(scan.right, lastContent(pix, y, first, a.xb, a.bg, a.bg2));
      gap = 0;
    } else if (scan.bottom >= 0 && ++gap > a.S(12)) {
      flush(a, scan, counts, touched);
    }
  }
  if (!full()) flush(a, scan, counts, touched);

  return ChatLayout{a.chatLeft, a.inputTop, scale, std::move(scan.items)};
}

}  // namespace kemu::vision
