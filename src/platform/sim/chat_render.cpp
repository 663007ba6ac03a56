#include "platform/sim/chat_render.h"

namespace kemu::platform::sim {

// Placeholder until the renderer lands: a plain light window.
std::optional<RenderedChat> renderChat(const Json&, int64_t width, int64_t height, double,
                                       std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "render: the window has no pixels";
    return std::nullopt;
  }
  RenderedChat out;
  out.image.width = width;
  out.image.height = height;
  out.image.rgba.assign(static_cast<size_t>(width * height * 4), 0xF5);
  out.truth = Json::object();
  return out;
}

}  // namespace kemu::platform::sim
