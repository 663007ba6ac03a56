#include "platform/sim/render/text.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>

namespace kemu::platform::sim::render {

struct Fonts {
  FT_Library library = nullptr;
  FT_Face latin = nullptr;
  FT_Face latinBold = nullptr;
  FT_Face cjk = nullptr;
  cairo_font_face_t* latinFace = nullptr;
  cairo_font_face_t* latinBoldFace = nullptr;
  cairo_font_face_t* cjkFace = nullptr;
  std::string error;
};

namespace {

constexpr const char* kLatinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLatinBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kCjkPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

Fonts* load() {
  auto* f = new Fonts;  // kept for the life of the process, see fonts()
  if (FT_Init_FreeType(&f->library) != 0) {
    f->error = "render: FreeType cannot start";
    return f;
  }
  struct Want {
    const char* path;
    FT_Face* face;
    cairo_font_face_t** cairoFace;
  };
  for (Want want : {Want{kLatinPath, &f->latin, &f->latinFace},
                    Want{kLatinBoldPath, &f->latinBold, &f->latinBoldFace},
                    Want{kCjkPath, &f->cjk, &f->cjkFace}}) {
    if (FT_New_Face(f->library, want.path, 0, want.face) != 0) {
      f->error = std::string("render: font missing: ") + want.path;
      return f;
    }
    *want.cairoFace = cairo_ft_font_face_create_for_ft_face(*want.face, 0);
  }
  return f;
}

// One code point from UTF-8; malformed bytes count as U+FFFD, one byte each.
char32_t decode(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b = byte(i);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++i;
    return b;
  }
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return U'\uFFFD';
  }
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + static_cast<size_t>(k)) & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    cp = (cp << 6) | (byte(i + static_cast<size_t>(k)) & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

bool isCjk(char32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x2FFFF);
}

cairo_font_face_t* faceFor(const TextStyle& style, char32_t cp) {
  const Fonts& f = *style.fonts;
  if (!isCjk(cp) && FT_Get_Char_Index(f.latin, cp) != 0) {
    return style.weight == Weight::bold ? f.latinBoldFace : f.latinFace;
  }
  return f.cjkFace;
}

struct Run {
  std::string text;
  cairo_font_face_t* face;
};

std::vector<Run> runs(const TextStyle& style, std::string_view text) {
  std::vector<Run> out;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t cp = decode(text, i);
    cairo_font_face_t* face = faceFor(style, cp);
    if (out.empty() || out.back().face != face) out.push_back({"", face});
    out.back().text.append(text.substr(start, i - start));
  }
  return out;
}

void select(cairo_t* cr, const TextStyle& style, cairo_font_face_t* face) {
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, style.size);
}

// Whole characters, each as its UTF-8 bytes.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    decode(text, i);
    out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

const Fonts* fonts(std::string& error) {
  // Loaded once: cairo's font caches keep the faces beyond any one drawing.
  static Fonts* loaded = load();
  if (!loaded->error.empty()) {
    error = loaded->error;
    return nullptr;
  }
  return loaded;
}

double textWidth(cairo_t* cr, const TextStyle& style, std::string_view text) {
  double width = 0;
  for (const Run& run : runs(style, text)) {
    select(cr, style, run.face);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, run.text.c_str(), &extents);
    width += extents.x_advance;
  }
  return width;
}

void drawText(cairo_t* cr, const TextStyle& style, double x, double y, std::string_view text) {
  for (const Run& run : runs(style, text)) {
    select(cr, style, run.face);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, run.text.c_str());
    cairo_text_extents_t extents;
    cairo_text_extents(cr, run.text.c_str(), &extents);
    x += extents.x_advance;
  }
}

std::vector<std::string> wrapText(cairo_t* cr, const TextStyle& style, std::string_view text,
                                  double maxWidth) {
  std::vector<std::string> lines;
  std::string line;
  auto fits = [&](const std::string& s) { return textWidth(cr, style, s) <= maxWidth; };
  auto push = [&](std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    lines.push_back(s);
    s.clear();
  };
  // Tokens: a Chinese character alone, or a word with the spaces after it.
  std::vector<std::string> tokens;
  std::vector<std::string> chars = characters(text);
  for (size_t i = 0; i < chars.size();) {
    size_t k = 0;
    char32_t cp = decode(chars[i], k);
    if (cp == U'\n' || isCjk(cp)) {
      tokens.push_back(chars[i++]);
      continue;
    }
    std::string token;
    while (i < chars.size() && chars[i] != " " && chars[i] != "\n") {
      size_t j = 0;
      if (isCjk(decode(chars[i], j))) break;
      token += chars[i++];
    }
    while (i < chars.size() && chars[i] == " ") token += chars[i++];
    tokens.push_back(token);
  }
  for (const std::string& token : tokens) {
    if (token == "\n") {
      push(line);
      continue;
    }
    if (fits(line + token)) {
      line += token;
      continue;
    }
    if (!line.empty()) push(line);
    if (fits(token)) {
      line = token;
      continue;
    }
    // A word longer than a line is cut wherever the line is full.
    for (const std::string& c : characters(token)) {
      if (!line.empty() && !fits(line + c)) push(line);
      line += c;
    }
  }
  if (!line.empty() || lines.empty()) push(line);
  return lines;
}

std::string fitText(cairo_t* cr, const TextStyle& style, std::string_view text, double maxWidth) {
  if (textWidth(cr, style, text) <= maxWidth) return std::string(text);
  std::string out;
  for (const std::string& c : characters(text)) {
    if (textWidth(cr, style, out + c + "\u2026") > maxWidth) break;
    out += c;
  }
  return out + "\u2026";
}

}  // namespace kemu::platform::sim::render
