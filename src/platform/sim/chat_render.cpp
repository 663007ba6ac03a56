// The WeChat-like chat window of the simulated desktop: navigation column, chat list with
// unread badges, separator, chat pane with bubbles, avatars, name lines and time lines, and the
// input area, drawn with cairo at the window's pixel size. The layout keeps the proportions of
// WeChat's own window, so the pixel analysis meets what it meets there: a full-height separator
// in front of the chat pane, avatars in the bands beside the bubbles, a uniform pane background
// and a ruled input area.
#include "platform/sim/chat_render.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sim/render/description.h"
#include "platform/sim/render/text.h"

namespace kemu::platform::sim {
namespace {

using render::Colour;
using render::Description;
using render::Side;
using render::TextStyle;
using render::Weight;

// Largest side cairo's image surfaces accept.
constexpr int64_t kMaxSide = 32767;

struct Box {
  int64_t x = 0;
  int64_t y = 0;
  int64_t w = 0;
  int64_t h = 0;
  Json json() const { return Json::array({x, y, w, h}); }
};

class Painter {
 public:
  Painter(const Description& d, int64_t width, int64_t height, double scale,
          const render::Fonts* fonts)
      : d_(d), w_(width), h_(height), s_(scale), fonts_(fonts) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                          static_cast<int>(height));
    cr_ = cairo_create(surface_);
  }
  ~Painter() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }

  RenderedChat paint() {
    const render::Colours& c = d_.colours;
    sep_ = P(d_.navWidth + d_.listWidth);
    titleBottom_ = P(d_.titleHeight);
    inputTop_ = h_ - P(d_.inputHeight);

    fill({0, 0, w_, h_}, c.pane);
    paintMessages();
    paintTitle();
    paintInput();
    paintList();
    paintNav();
    // Last, so that it runs the whole height of the window.
    fill({sep_, 0, 1, h_}, c.separator);

    RenderedChat out;
    out.image = image();
    out.truth = {
        {"chat_left", sep_}, {"input_top", inputTop_},         {"title_bottom", titleBottom_},
        {"scale", s_},       {"bubbles", std::move(bubbles_)}, {"badges", std::move(badges_)},
        {"hidden", hidden_}};
    return out;
  }

 private:
  // Points to whole pixels.
  int64_t P(double points) const { return std::llround(points * s_); }

  void colour(const Colour& c) {
    cairo_set_source_rgb(cr_, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
  }
  void fill(const Box& b, const Colour& c) {
    colour(c);
    cairo_rectangle(cr_, static_cast<double>(b.x), static_cast<double>(b.y),
                    static_cast<double>(b.w), static_cast<double>(b.h));
    cairo_fill(cr_);
  }
  void rounded(const Box& b, double radius, const Colour& c) {
    double x = static_cast<double>(b.x), y = static_cast<double>(b.y);
    double w = static_cast<double>(b.w), h = static_cast<double>(b.h);
    radius = std::min({radius, w / 2, h / 2});
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
    colour(c);
    cairo_fill(cr_);
  }
  TextStyle style(double points, Weight weight = Weight::regular) const {
    return {fonts_, points * s_, weight};
  }
  void text(const TextStyle& st, double x, double baseline, const std::string& t, const Colour& c) {
    colour(c);
    render::drawText(cr_, st, x, baseline, t);
  }

  // The bounding box of the pixels inside `area` that differ from `bg`: where text really left
  // ink, for the ground truth.
  std::optional<Box> ink(Box area, const Colour& bg) {
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    const int64_t stride = cairo_image_surface_get_stride(surface_);
    uint32_t want = 0xFF000000u | static_cast<uint32_t>(bg[0]) << 16 |
                    static_cast<uint32_t>(bg[1]) << 8 | static_cast<uint32_t>(bg[2]);
    int64_t x0 = std::max<int64_t>(area.x, 0), x1 = std::min(area.x + area.w, w_);
    int64_t y0 = std::max<int64_t>(area.y, 0), y1 = std::min(area.y + area.h, h_);
    int64_t l = INT64_MAX, r = -1, t = INT64_MAX, b = -1;
    for (int64_t y = y0; y < y1; ++y) {
      for (int64_t x = x0; x < x1; ++x) {
        uint32_t v;
        std::memcpy(&v, data + y * stride + x * 4, 4);
        if (v == want) continue;
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
      }
    }
    if (r < 0) return std::nullopt;
    return Box{l, t, r - l + 1, b - t + 1};
  }

  Colour avatarColour(const std::string& seed) const {
    static constexpr Colour kPalette[] = {{87, 107, 149}, {230, 126, 34}, {52, 152, 219},
                                          {155, 89, 182}, {26, 173, 25},  {231, 76, 60},
                                          {22, 160, 133}, {52, 73, 94}};
    uint32_t hash = 2166136261u;
    for (unsigned char ch : seed) hash = (hash ^ ch) * 16777619u;
    return kPalette[hash % std::size(kPalette)];
  }

  // A square avatar with the first letter of its owner.
  void avatar(const Box& b, const Colour& c, const std::string& owner) {
    rounded(b, static_cast<double>(P(4)), c);
    std::string first;
    if (!owner.empty()) {
      size_t n = 1;
      auto lead = static_cast<unsigned char>(owner[0]);
      if (lead >= 0xF0)
        n = 4;
      else if (lead >= 0xE0)
        n = 3;
      else if (lead >= 0xC0)
        n = 2;
      first = owner.substr(0, std::min(n, owner.size()));
    }
    if (first.empty()) return;
    TextStyle st = style(16 * static_cast<double>(b.w) / (40 * s_), Weight::bold);
    double tw = render::textWidth(cr_, st, first);
    text(st, static_cast<double>(b.x) + (static_cast<double>(b.w) - tw) / 2,
         static_cast<double>(b.y) + static_cast<double>(b.h) * 0.68, first, {255, 255, 255});
  }

  void paintMessages() {
    const render::Colours& c = d_.colours;
    const int64_t areaTop = titleBottom_ + P(8);
    const int64_t areaBottom = inputTop_ - P(16);
    const int64_t paneLeft = sep_ + 1;
    const double paneWidth = static_cast<double>(w_ - paneLeft);
    const TextStyle body = style(d_.fontSize);
    const TextStyle small = style(12);
    const int64_t lineH = P(d_.fontSize * 10 / 7);
    const int64_t padX = P(12), padY = P(10);
    const double maxText =
        std::max(static_cast<double>(P(40)),
                 std::min(static_cast<double>(P(d_.maxBubbleWidth)), (paneWidth - P(140)) * 0.75));

    struct Placed {
      size_t index;
      Box bubble;
      Box item;  // bubble plus any name line
      std::vector<std::string> lines;
    };
    std::vector<Placed> placed;
    int64_t bottom = areaBottom;  // exclusive
    size_t drawn = 0;
    for (size_t i = d_.messages.size(); i-- > 0;) {
      const render::Message& m = d_.messages[i];
      Placed p{i, {}, {}, {}};
      if (m.side == Side::sys) {
        double tw = render::textWidth(cr_, small, m.text);
        int64_t bw = static_cast<int64_t>(std::ceil(tw));
        p.bubble = {paneLeft + (w_ - paneLeft - bw) / 2, bottom - P(20), bw, P(20)};
        p.item = p.bubble;
      } else {
        p.lines = render::wrapText(cr_, body, m.text, maxText);
        double widest = 0;
        for (const std::string& line : p.lines) {
          widest = std::max(widest, render::textWidth(cr_, body, line));
        }
        int64_t bw = std::max<int64_t>(static_cast<int64_t>(std::ceil(widest)) + 2 * padX, P(40));
        int64_t bh = static_cast<int64_t>(p.lines.size()) * lineH + 2 * padY;
        int64_t x = m.side == Side::in ? sep_ + P(62) : w_ - P(66) - bw;
        p.bubble = {x, bottom - bh, bw, bh};
        p.item = p.bubble;
        if (m.side == Side::in && !m.name.empty()) {
          p.item.y -= P(20);
          p.item.h += P(20);
        }
      }
      if (p.item.y < areaTop) break;
      placed.push_back(p);
      ++drawn;
      bottom = p.item.y - P(m.gap.value_or(d_.gap));
    }
    hidden_ = static_cast<int64_t>(d_.messages.size() - drawn);
    std::reverse(placed.begin(), placed.end());

    for (const Placed& p : placed) {
      const render::Message& m = d_.messages[p.index];
      Json truth = {{"index", p.index},
                    {"side", m.side == Side::in    ? "in"
                             : m.side == Side::out ? "out"
                                                   : "sys"},
                    {"text", m.text}};
      Box rect = p.bubble;
      if (m.side == Side::sys) {
        text(small, static_cast<double>(p.bubble.x), static_cast<double>(p.bubble.y + P(14)),
             m.text, c.gray);
        auto drawnInk = ink({p.bubble.x - P(4), p.bubble.y, p.bubble.w + P(8), p.bubble.h}, c.pane);
        if (!drawnInk) continue;  // nothing visible: nothing to report
        rect = *drawnInk;
      } else {
        const Box& b = p.bubble;
        bool in = m.side == Side::in;
        const Colour& fillColour = in ? c.inBubble : c.outBubble;
        // The pointer towards the avatar, wholly between the avatar and the bubble.
        double ty = static_cast<double>(b.y + P(13));
        double half = static_cast<double>(P(5));
        double baseX = in ? static_cast<double>(b.x) : static_cast<double>(b.x + b.w);
        double tipX = in ? static_cast<double>(sep_ + P(57)) : static_cast<double>(w_ - P(63));
        cairo_move_to(cr_, baseX, ty - half);
        cairo_line_to(cr_, tipX, ty);
        cairo_line_to(cr_, baseX, ty + half);
        cairo_close_path(cr_);
        colour(fillColour);
        cairo_fill(cr_);
        rounded(b, static_cast<double>(P(4)), fillColour);
        for (size_t k = 0; k < p.lines.size(); ++k) {
          double baseline = static_cast<double>(b.y + padY) +
                            static_cast<double>(lineH) * (static_cast<double>(k) + 0.72);
          text(body, static_cast<double>(b.x + padX), baseline, p.lines[k], c.text);
        }
        Box av =
            in ? Box{sep_ + P(20), p.item.y, P(36), P(36)} : Box{w_ - P(62), b.y, P(36), P(36)};
        std::string owner = in ? (m.name.empty() ? "W" : m.name) : "Me";
        avatar(av, m.avatar.value_or(avatarColour(owner)), owner);
        truth["avatar"] = av.json();
        if (in && !m.name.empty()) {
          Box band{sep_ + P(62), p.item.y, w_ - P(16) - (sep_ + P(62)), P(18)};
          std::string shown = render::fitText(cr_, small, m.name, static_cast<double>(band.w));
          text(small, static_cast<double>(band.x), static_cast<double>(p.item.y + P(13)), shown,
               c.gray);
          truth["name"] = m.name;
          if (auto nameInk = ink(band, c.pane)) truth["name_rect"] = nameInk->json();
        }
      }
      truth["x"] = rect.x;
      truth["y"] = rect.y;
      truth["w"] = rect.w;
      truth["h"] = rect.h;
      bubbles_.push_back(std::move(truth));
    }
  }

  void paintTitle() {
    const render::Colours& c = d_.colours;
    fill({sep_ + 1, 0, w_ - sep_ - 1, titleBottom_}, c.pane);
    if (!d_.title.empty()) {
      TextStyle st = style(16);
      std::string shown =
          render::fitText(cr_, st, d_.title, static_cast<double>(w_ - sep_ - P(90)));
      text(st, static_cast<double>(sep_ + P(20)), static_cast<double>(P(36)), shown, c.text);
    }
    // The "more" button: three dots.
    for (int k = 0; k < 3; ++k) {
      colour(c.text);
      cairo_arc(cr_, static_cast<double>(w_ - P(30) + P(6) * k), static_cast<double>(P(30)),
                static_cast<double>(P(1.5)), 0, 2 * M_PI);
      cairo_fill(cr_);
    }
    fill({sep_ + 1, titleBottom_ - 1, w_ - sep_ - 1, 1}, c.titleLine);
  }

  void paintInput() {
    const render::Colours& c = d_.colours;
    fill({sep_ + 1, inputTop_, w_ - sep_ - 1, h_ - inputTop_}, c.input);
    if (d_.inputLine) fill({sep_ + 1, inputTop_, w_ - sep_ - 1, 1}, c.inputLine);
    // Toolbar: emoji, file, screenshot and chat-history icons in outline.
    colour(c.gray);
    cairo_set_line_width(cr_, std::max(1.0, s_ * 1.2));
    double iy = static_cast<double>(inputTop_ + P(22));
    for (int k = 0; k < 4; ++k) {
      double ix = static_cast<double>(sep_ + P(24) + P(36) * k);
      if (k == 0) {
        cairo_arc(cr_, ix, iy, static_cast<double>(P(8)), 0, 2 * M_PI);
      } else {
        cairo_rectangle(cr_, ix - static_cast<double>(P(8)), iy - static_cast<double>(P(7)),
                        static_cast<double>(P(16)), static_cast<double>(P(14)));
      }
      cairo_stroke(cr_);
    }
    if (!d_.draft.empty()) {
      TextStyle st = style(d_.fontSize);
      std::string shown =
          render::fitText(cr_, st, d_.draft, static_cast<double>(w_ - sep_ - P(60)));
      text(st, static_cast<double>(sep_ + P(20)), static_cast<double>(inputTop_ + P(60)), shown,
           c.text);
    }
    Box send{w_ - P(100), h_ - P(46), P(80), P(30)};
    rounded(send, static_cast<double>(P(4)), {233, 233, 233});
    TextStyle st = style(13);
    std::string label = "\u53d1\u9001(S)";
    double tw = render::textWidth(cr_, st, label);
    text(st, static_cast<double>(send.x) + (static_cast<double>(send.w) - tw) / 2,
         static_cast<double>(send.y + P(20)), label, {7, 193, 96});
  }

  void badge(double right, double top, const std::string& label, Json where) {
    const render::Colours& c = d_.colours;
    TextStyle st = style(11, Weight::bold);
    double height = static_cast<double>(P(label.empty() ? 10 : 18));
    double width =
        label.empty() ? height : std::max(height, render::textWidth(cr_, st, label) + P(10));
    Box b{std::llround(right - width / 2), std::llround(top - height / 2), std::llround(width),
          std::llround(height)};
    rounded(b, static_cast<double>(b.h) / 2, c.badge);
    if (!label.empty()) {
      double tw = render::textWidth(cr_, st, label);
      text(st, static_cast<double>(b.x) + (static_cast<double>(b.w) - tw) / 2,
           static_cast<double>(b.y) + static_cast<double>(b.h) * 0.72, label, {255, 255, 255});
    }
    where["x"] = b.x;
    where["y"] = b.y;
    where["w"] = b.w;
    where["h"] = b.h;
    where["text"] = label;
    badges_.push_back(std::move(where));
  }

  static std::string count(int64_t n) { return n > 99 ? "99+" : std::to_string(n); }

  void paintList() {
    const render::Colours& c = d_.colours;
    const int64_t left = P(d_.navWidth);
    const int64_t width = sep_ - left;
    fill({left, 0, width, h_}, c.list);
    // Search field and the "+" button.
    rounded({left + P(12), P(18), width - P(56), P(26)}, static_cast<double>(P(4)), c.search);
    text(style(12), static_cast<double>(left + P(32)), static_cast<double>(P(35)), "\u641c\u7d22",
         c.gray);
    rounded({sep_ - P(38), P(18), P(26), P(26)}, static_cast<double>(P(4)), c.search);
    fill({sep_ - P(29), P(30), P(8), std::max<int64_t>(1, P(1.5))}, c.gray);
    fill({sep_ - P(25) - std::max<int64_t>(1, P(1.5)) / 2, P(26), std::max<int64_t>(1, P(1.5)),
          P(8)},
         c.gray);

    const int64_t rowH = P(64);
    for (size_t i = 0; i < d_.chats.size(); ++i) {
      const render::ChatRow& row = d_.chats[i];
      int64_t top = P(60) + static_cast<int64_t>(i) * rowH;
      if (top + rowH > h_) break;
      if (static_cast<int64_t>(i) == d_.selected) fill({left, top, width, rowH}, c.selected);
      Box av{left + P(12), top + P(12), P(40), P(40)};
      avatar(av, avatarColour(row.name), row.name);
      double textLeft = static_cast<double>(left + P(64));
      double timeWidth = row.time.empty() ? 0 : render::textWidth(cr_, style(11), row.time);
      if (!row.time.empty()) {
        text(style(11), static_cast<double>(sep_ - P(12)) - timeWidth,
             static_cast<double>(top + P(28)), row.time, c.gray);
      }
      double room = static_cast<double>(sep_ - P(12)) - textLeft;
      text(style(14), textLeft, static_cast<double>(top + P(28)),
           render::fitText(cr_, style(14), row.name, room - timeWidth - P(6)), c.text);
      text(style(12), textLeft, static_cast<double>(top + P(48)),
           render::fitText(cr_, style(12), row.preview, room), c.gray);
      if (row.unread > 0 || row.muted) {
        badge(static_cast<double>(av.x + av.w), static_cast<double>(av.y),
              row.muted ? "" : count(row.unread), {{"chat", i}});
      }
    }
  }

  void paintNav() {
    const render::Colours& c = d_.colours;
    const int64_t width = P(d_.navWidth);
    fill({0, 0, width, h_}, c.nav);
    if (width < P(40)) return;
    int64_t x = (width - P(36)) / 2;
    avatar({x, P(36), P(36), P(36)}, {87, 107, 149}, "Me");
    // Chats, contacts, favourites, files.
    for (int k = 0; k < 4; ++k) {
      Box icon{(width - P(24)) / 2, P(100) + P(52) * k, P(24), P(22)};
      rounded(icon, static_cast<double>(P(5)), k == 0 ? Colour{7, 193, 96} : c.navIcon);
      if (k == 0 && d_.navUnread > 0) {
        badge(static_cast<double>(icon.x + icon.w), static_cast<double>(icon.y),
              count(d_.navUnread), {{"nav", true}});
      }
    }
  }

  Image image() {
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    const int64_t stride = cairo_image_surface_get_stride(surface_);
    Image out;
    out.width = w_;
    out.height = h_;
    out.rgba.resize(static_cast<size_t>(w_ * h_ * 4));
    uint8_t* to = out.rgba.data();
    for (int64_t y = 0; y < h_; ++y) {
      for (int64_t x = 0; x < w_; ++x) {
        uint32_t v;
        std::memcpy(&v, data + y * stride + x * 4, 4);
        *to++ = static_cast<uint8_t>(v >> 16);
        *to++ = static_cast<uint8_t>(v >> 8);
        *to++ = static_cast<uint8_t>(v);
        *to++ = static_cast<uint8_t>(v >> 24);
      }
    }
    return out;
  }

  const Description& d_;
  int64_t w_;
  int64_t h_;
  double s_;
  const render::Fonts* fonts_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int64_t sep_ = 0;
  int64_t titleBottom_ = 0;
  int64_t inputTop_ = 0;
  int64_t hidden_ = 0;
  Json bubbles_ = Json::array();
  Json badges_ = Json::array();
};

}  // namespace

namespace {

// The window's size and scale, before any description is read.
bool checkSize(int64_t width, int64_t height, double scale, std::string& error) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    error = "render: the window must be 1 to 32767 pixels on each side";
    return false;
  }
  if (!(scale > 0) || !std::isfinite(scale)) {
    error = "render: the scale must be a positive number";
    return false;
  }
  return true;
}

}  // namespace

bool checkChat(const Json& description, int64_t width, int64_t height, double scale,
               std::string& error) {
  return checkSize(width, height, scale, error) &&
         render::readDescription(description, error).has_value();
}

std::optional<RenderedChat> renderChat(const Json& description, int64_t width, int64_t height,
                                       double scale, std::string& error) {
  if (!checkSize(width, height, scale, error)) return std::nullopt;
  auto d = render::readDescription(description, error);
  if (!d) return std::nullopt;
  const render::Fonts* fonts = render::fonts(error);
  if (fonts == nullptr) return std::nullopt;
  Painter painter(*d, width, height, scale, fonts);
  if (!painter.ok()) {
    error = "render: cannot make a drawing surface";
    return std::nullopt;
  }
  return painter.paint();
}

}  // namespace kemu::platform::sim
