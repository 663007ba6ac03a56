// Small hand-built chat windows at scale 1 for the analysis tests: a list left of x = 200, the
// pane's background from there on, and a white input area from row 340 of a 600 × 400 window.
#pragma once

#include <cstdint>

#include "vision/pix.h"

namespace kemu::vision::testing {

constexpr Rgb kList{230, 230, 230};
constexpr Rgb kPane{245, 245, 245};
constexpr Rgb kInput{255, 255, 255};
constexpr Rgb kBubble{255, 255, 255};
constexpr Rgb kAvatar{87, 107, 149};
constexpr Rgb kGreen{149, 236, 105};
constexpr Rgb kGray{153, 153, 153};

// Analysis columns of the fixture at scale 1 (chat_left 200, width 600).
constexpr int64_t kChatLeft = 200;
constexpr int64_t kInputTop = 340;
constexpr int64_t kContentLeft = kChatLeft + 62;  // xa

struct Canvas {
  Pix pix;

  Canvas(int64_t w, int64_t h, Rgb c) : pix{w, h, {}} {
    pix.data.resize(static_cast<size_t>(w * h * 4));
    fill(0, 0, w, h, c);
  }

  void fill(int64_t x, int64_t y, int64_t w, int64_t h, Rgb c) {
    for (int64_t row = y; row < y + h; ++row) {
      for (int64_t col = x; col < x + w; ++col) {
        uint8_t* p = pix.data.data() + (row * pix.w + col) * 4;
        p[0] = static_cast<uint8_t>(c.r);
        p[1] = static_cast<uint8_t>(c.g);
        p[2] = static_cast<uint8_t>(c.b);
        p[3] = 255;
      }
    }
  }

  // An incoming bubble: the avatar in the left band, the bubble from the content columns on.
  void incoming(int64_t top, int64_t height, int64_t width = 138, Rgb colour = kBubble) {
    fill(kChatLeft + 20, top, 36, 36, kAvatar);
    fill(kContentLeft, top, width, height, colour);
  }
  // An outgoing bubble right of x, its avatar in the right band.
  void outgoing(int64_t top, int64_t height, int64_t x = 400, int64_t width = 130) {
    fill(pix.w - 62, top, 36, 36, kAvatar);
    fill(x, top, width, height, kGreen);
  }
};

inline Canvas chatWindow(bool inputArea = true) {
  Canvas c(600, 400, kPane);
  c.fill(0, 0, kChatLeft, 400, kList);
  if (inputArea) c.fill(kChatLeft, kInputTop, 400, 60, kInput);
  return c;
}

}  // namespace kemu::vision::testing
