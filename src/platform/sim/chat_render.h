// Draws a WeChat-like chat window for the simulated desktop from a description, and reports
// where it drew every bubble and badge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/image.h"
#include "platform/json.h"

namespace kemu::platform::sim {

struct RenderedChat {
  Image image;
  Json truth;  // the ground truth: every bubble's and badge's rectangle, side and text
};

// width × height pixels at `scale` pixels per point. On a bad description returns nothing and
// sets `error` to "key path: problem".
std::optional<RenderedChat> renderChat(const Json& description, int64_t width, int64_t height,
                                       double scale, std::string& error);

// What renderChat would refuse before drawing, without loading the fonts: false and `error` set.
bool checkChat(const Json& description, int64_t width, int64_t height, double scale,
               std::string& error);

}  // namespace kemu::platform::sim
