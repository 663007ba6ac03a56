// Text lines of window images: two recognition passes (Chinese, Russian, each with English),
// merged line by line, in screen points and reading order; and the "ocr" command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/context.h"

namespace kemu::ocr {

// One recognised line: text, confidence 0 to 1, and box normalised to the recognised image with
// its origin at the bottom left.
struct L {
  std::string t;
  float c = 0;
  platform::Rect b;
};

// A recognised line in global screen points, origin top left: the box holds whole values.
struct Line {
  std::string t;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  float c = 0;  // rounded to two decimals in single precision
};

// The two language lists, tried in this order.
extern const std::vector<std::string> kChineseLanguages;
extern const std::vector<std::string> kRussianLanguages;

// One recognition run, in the recogniser's order.
std::vector<L> pass(Context& ctx, const std::vector<std::string>& languages,
                    const platform::Image& image);
// The image enlarged by an integer factor; the same image below 2 or when enlarging fails.
platform::ImagePtr upscaled(Context& ctx, const platform::ImagePtr& image, int64_t factor);

// The merge of the Chinese pass `a` with the Russian pass `b`.
std::vector<L> mergePasses(const std::vector<L>& a, std::vector<L> b);
// A line recognised over `region`, in screen points.
Line screenLine(const L& line, const platform::Rect& region);
// Reading order: top to bottom by rows, each row left to right (see the definition).
void sortReadingOrder(std::vector<Line>& lines);

// The text lines of a window image showing `frame`, only inside `crop` when given. Never fails:
// problems give fewer lines.
std::vector<Line> ocrLines(Context& ctx, const platform::ImagePtr& image,
                           const platform::Rect& frame, const std::optional<platform::Rect>& crop);

// A line object of the replies: "t", "x", "y", "w", "h", and "c", the confidence's float
// widened to a double, so it is written with its single-precision digits.
Json lineJson(const Line& line);

Json cmdOcr(Context& ctx, const Json& request);

}  // namespace kemu::ocr
