// Text lines drawn with cairo at a known place, for measuring the real recogniser: the image and,
// per line, its text and ink box in points.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/image.h"

namespace kemu::testing {

struct TextLine {
  std::string text;
  double x = 0;  // left edge of the line's pen position, points
  double y = 0;  // baseline, points
};

struct RenderedText {
  platform::Image image;
  // Ink boxes of the lines in points, in the order given.
  std::vector<platform::Rect> boxes;
};

// Dark text on a light window, in WenQuanYi Micro Hei (it covers Latin, Cyrillic and CJK) at
// `size` points, `scale` pixels a point.
inline RenderedText renderText(const std::vector<TextLine>& lines, double widthPt, double heightPt,
                               double scale, double size = 14) {
  int w = static_cast<int>(widthPt * scale);
  int h = static_cast<int>(heightPt * scale);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
  cairo_paint(cr);
  cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);

  RenderedText out;
  for (const TextLine& line : lines) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, line.text.c_str(), &ext);
    out.boxes.push_back({line.x + ext.x_bearing, line.y + ext.y_bearing, ext.width, ext.height});
    cairo_move_to(cr, line.x, line.y);
    cairo_show_text(cr, line.text.c_str());
  }
  cairo_surface_flush(surface);

  // cairo's ARGB32 is one native-endian word per pixel; the platform's bitmaps are RGBA bytes.
  out.image.width = w;
  out.image.height = h;
  out.image.rgba.resize(static_cast<size_t>(w) * h * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      uint8_t* o = &out.image.rgba[(static_cast<size_t>(y) * w + x) * 4];
      o[0] = static_cast<uint8_t>(p >> 16);
      o[1] = static_cast<uint8_t>(p >> 8);
      o[2] = static_cast<uint8_t>(p);
      o[3] = static_cast<uint8_t>(p >> 24);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

// A chat list of about fifteen lines in the three scripts.
inline std::vector<TextLine> mixedChatLines() {
  const char* texts[] = {
      "文件传输助手",         "Meeting moved to Friday",  "Привет, как дела?",
      "今天晚上一起吃饭吗",   "The build is green again", "Завтра в десять утра",
      "我已经把文件发给你了", "Please review the patch",  "Спасибо за помощь",
      "周末去爬山怎么样",     "Lunch at noon?",           "Отправь мне адрес",
      "明天下午三点开会",     "See you tomorrow",         "Хорошо, договорились",
  };
  std::vector<TextLine> lines;
  double y = 30;
  for (const char* t : texts) {
    lines.push_back({t, 20, y});
    y += 32;
  }
  return lines;
}

}  // namespace kemu::testing
