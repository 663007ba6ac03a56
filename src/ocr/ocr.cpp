// The two-pass text recognition of window images and the "ocr" command.
#include "ocr/ocr.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kemu::ocr {

const std::vector<std::string> kChineseLanguages{"zh-Hans", "en-US"};
const std::vector<std::string> kRussianLanguages{"ru-RU", "en-US"};

namespace {

std::vector<L> toLines(std::vector<platform::RecognizedText> results) {
  std::vector<L> out;
  out.reserve(results.size());
  for (auto& r : results) out.push_back({std::move(r.text), r.confidence, r.box});
  return out;
}

// Counts the scalars of a UTF-8 text within [lo, hi]; broken bytes count as nothing.
size_t countScalars(const std::string& s, char32_t lo, char32_t hi) {
  size_t count = 0;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;
      continue;
    }
    char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (v >= lo && v <= hi) ++count;
    i += n;
  }
  return count;
}

double area(const platform::Rect& r) {
  return std::abs(r.width * r.height);
}

// Which of two overlapping entries stands for the line: ideographs in the Chinese pass and
// Cyrillic in the Russian pass decide, the confidences only where both are few.
const L& choose(const L& a, const L& b) {
  size_t nA = countScalars(a.t, 0x3400, 0x9FFF);
  size_t nB = countScalars(b.t, 0x0400, 0x04FF);
  if (nA == 0 && nB == 0) return a.c >= b.c ? a : b;
  if (nA == 0) return b;
  if (nB == 0) return a;
  if (nB < 2 * nA || nA > 2) return a;
  return a.c > b.c ? a : b;
}

// A coordinate that is not a finite number sorts as 0, so the order stays well defined.
double sortKey(double v) {
  return std::isfinite(v) ? v : 0;
}

}  // namespace

std::vector<L> pass(Context& ctx, const std::vector<std::string>& languages,
                    const platform::Image& image) {
  return toLines(ctx.os.text.recognize(image, languages));
}

platform::ImagePtr upscaled(Context& ctx, const platform::ImagePtr& image, int64_t factor) {
  if (factor < 2 || !image) return image;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (image->width <= 0 || image->height <= 0 || image->width > kMax / factor ||
      image->height > kMax / factor) {
    return image;
  }
  auto bigger = ctx.os.imaging.scaled(image, image->width * factor, image->height * factor);
  return bigger ? bigger : image;
}

std::vector<L> mergePasses(const std::vector<L>& a, std::vector<L> b) {
  std::vector<L> out;
  out.reserve(a.size() + b.size());
  for (const L& line : a) {
    if (b.empty()) {
      out.push_back(line);
      continue;
    }
    double best = 0;
    size_t kept = b.size();
    for (size_t i = 0; i < b.size(); ++i) {
      platform::Rect overlap = line.b.intersection(b[i].b);
      if (overlap.isEmpty()) continue;
      double d = std::min(area(line.b), area(b[i].b));
      if (!(d >= 1e-6)) d = 1e-6;
      double ratio = area(overlap) / d;
      if (ratio > best) {
        best = ratio;
        kept = i;
      }
    }
    if (kept == b.size() || !(best > 0.5)) {
      out.push_back(line);
      continue;
    }
    L other = std::move(b[kept]);
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(kept));
    out.push_back(choose(line, other));
  }
  for (L& rest : b) out.push_back(std::move(rest));
  return out;
}

Line screenLine(const L& line, const platform::Rect& region) {
  const platform::Rect& b = line.b;
  return {line.t, std::round(region.minX() + b.minX() * region.width),
          std::round(region.minY() + (1 - b.maxY()) * region.height),
          std::round(b.width * region.width), std::round(b.height * region.height),
          // Rounded in single precision: the reply carries float digits.
          std::round(line.c * 100.0f) / 100.0f};
}

// "Tops within 6 points are one row" is not transitive, so rows are built explicitly: taken by
// top, a line joins the row of the line before it when its top lies within 6 points of that
// line's top, else starts the next row. A chain of lines each within 6 points of the previous one
// is therefore one row however far its ends lie apart. Rows go top to bottom; each row goes left
// to right, lines with equal x keeping their order of arrival. Wherever the tolerance does relate
// every pair consistently this is exactly the stable sort by "p.y < q.y when more than 6 apart,
// else p.x < q.x".
void sortReadingOrder(std::vector<Line>& lines) {
  struct Key {
    double x, y;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    keys.push_back({sortKey(lines[i].x), sortKey(lines[i].y), i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& p, const Key& q) { return p.y < q.y; });

  std::vector<Line> sorted;
  sorted.reserve(lines.size());
  auto flushRow = [&](std::vector<Key>::iterator first, std::vector<Key>::iterator last) {
    std::sort(first, last, [](const Key& p, const Key& q) { return p.index < q.index; });
    std::stable_sort(first, last, [](const Key& p, const Key& q) { return p.x < q.x; });
    for (auto it = first; it != last; ++it) sorted.push_back(std::move(lines[it->index]));
  };
  auto rowStart = keys.begin();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (it != rowStart && it->y - std::prev(it)->y > 6.0) {
      flushRow(rowStart, it);
      rowStart = it;
    }
  }
  flushRow(rowStart, keys.end());
  lines = std::move(sorted);
}

std::vector<Line> ocrLines(Context& ctx, const platform::ImagePtr& image,
                           const platform::Rect& frame, const std::optional<platform::Rect>& crop) {
  if (!image) return {};
  // Taken before any crop: the enlargement depends on the capture's resolution, not the cut's.
  const double scale = static_cast<double>(image->width) / std::max(frame.width, 1.0);
  platform::ImagePtr source = image;
  platform::Rect region = frame;
  if (crop) {
    platform::Rect pixels{
        (crop->minX() - frame.minX()) * scale, (crop->minY() - frame.minY()) * scale,
        (crop->maxX() - crop->minX()) * scale, (crop->maxY() - crop->minY()) * scale};
    if (auto cut = ctx.os.imaging.crop(image, pixels)) {
      source = cut;
      region = crop->intersection(frame);
    }
  }
  if (scale < 1.5) source = upscaled(ctx, source, 2);

  auto runs = ctx.os.text.recognizeEach(*source, {kChineseLanguages, kRussianLanguages});
  runs.resize(2);
  std::vector<L> merged = mergePasses(toLines(std::move(runs[0])), toLines(std::move(runs[1])));

  std::vector<Line> lines;
  lines.reserve(merged.size());
  for (const L& line : merged) lines.push_back(screenLine(line, region));
  sortReadingOrder(lines);
  return lines;
}

}  // namespace kemu::ocr
