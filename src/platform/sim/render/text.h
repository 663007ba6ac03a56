// Text for the chat-window renderer: Chinese from WenQuanYi Micro Hei, Latin and Cyrillic from
// DejaVu Sans, each run of a line drawn with the font that has its characters.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

namespace kemu::platform::sim::render {

enum class Weight { regular, bold };

// The fonts, loaded once for the life of the process (cairo keeps faces in its own caches, so
// they must outlive every surface drawn with them). Nothing when a font file is missing; then
// `error` names it.
struct Fonts;
const Fonts* fonts(std::string& error);

struct TextStyle {
  const Fonts* fonts = nullptr;
  double size = 14;  // pixels
  Weight weight = Weight::regular;
};

// Advance width in pixels.
double textWidth(cairo_t* cr, const TextStyle& style, std::string_view text);
// Draws one line with its baseline at y.
void drawText(cairo_t* cr, const TextStyle& style, double x, double y, std::string_view text);
// Greedy line breaking within maxWidth pixels: Chinese may break between any two characters,
// other scripts at spaces (or anywhere inside a word longer than a line); "\n" always breaks.
std::vector<std::string> wrapText(cairo_t* cr, const TextStyle& style, std::string_view text,
                                  double maxWidth);
// The longest prefix that fits maxWidth, with "…" when it had to be cut.
std::string fitText(cairo_t* cr, const TextStyle& style, std::string_view text, double maxWidth);

}  // namespace kemu::platform::sim::render
