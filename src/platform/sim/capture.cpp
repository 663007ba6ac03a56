// Screen capture on the simulated desktop: the permission, the shareable content and window
// screenshots, both the newer asynchronous kind and the older synchronous one.
#include <cmath>
#include <fstream>

#include "platform/sim/chat_render.h"
#include "platform/sim/services.h"

namespace kemu::platform::sim {
namespace {

struct Request {
  WindowPtr window;
  int64_t ownWidth = 0;
  int64_t ownHeight = 0;
};

// The window's own pixel size: its bounds times the main screen's scale, truncated.
std::pair<int64_t, int64_t> ownSize(World& w, const Window& win) {
  double scale = w.screens.empty() ? 2.0 : w.screens.front().scale;
  double width = 0, height = 0;
  auto b = win.info.find("kCGWindowBounds");
  if (b != win.info.end() && b->is_object()) {
    auto wv = b->find("Width");
    auto hv = b->find("Height");
    if (wv != b->end() && wv->is_number()) width = wv->get<double>();
    if (hv != b->end() && hv->is_number()) height = hv->get<double>();
  }
  // A side past what any screen shows gives no pixels rather than an undefined conversion or a
  // giant allocation.
  auto side = [](double points) -> int64_t {
    return std::isfinite(points) && points >= 0 && points <= 65535 ? static_cast<int64_t>(points)
                                                                   : 0;
  };
  return {side(width * scale), side(height * scale)};
}

}  // namespace

bool SimCapture::preflightAccess() {
  w_.enter();
  return w_.screen.granted;
}

bool SimCapture::requestAccess() {
  w_.enter();
  w_.log("screen_ask");
  return w_.screen.ask;
}

void SimCapture::shareableContent(ContentHandler done) {
  w_.enter();
  auto delay = w_.shareable.delay;
  if (!delay) return;  // never completes
  w_.clock.schedule(w_.t() + *delay, [this, done = std::move(done)] {
    std::optional<ShareableContent> content;
    if (w_.shareable.deliver) {
      std::lock_guard lock(w_.mutex);
      content.emplace();
      for (const auto& win : w_.visibleWindows()) {
        if (win->shareable && win->number && *win->number >= 0 && *win->number <= UINT32_MAX) {
          content->windows.push_back(static_cast<uint32_t>(*win->number));
        }
      }
      for (size_t i = 0; i < w_.screens.size(); ++i) {
        content->displays.push_back(static_cast<uint32_t>(i + 1));
      }
      for (const auto& a : w_.apps) {
        if (a.shareable) content->applications.push_back(a.pid);
      }
    }
    done(std::move(content), w_.shareable.error);
  });
}

ImagePtr SimCapture::pixels(const WindowPtr& win, std::pair<int64_t, int64_t> own,
                            std::optional<std::pair<int64_t, int64_t>> size) {
  const ImageSource* src = win->image.get();
  if (src == nullptr) return nullptr;
  ImagePtr image;
  switch (src->kind) {
    case ImageSource::Kind::kNone:
      return nullptr;
    case ImageSource::Kind::kFill: {
      // One colour looks the same at every size: draw it at the size asked for.
      auto [width, height] = size.value_or(own);
      if (width <= 0 || height <= 0) return nullptr;
      auto fill = std::make_shared<Image>();
      fill->width = width;
      fill->height = height;
      fill->rgba.resize(static_cast<size_t>(width * height * 4));
      for (size_t i = 0; i < fill->rgba.size(); i += 4) {
        fill->rgba[i] = src->rgb[0];
        fill->rgba[i + 1] = src->rgb[1];
        fill->rgba[i + 2] = src->rgb[2];
        fill->rgba[i + 3] = 255;
      }
      return w_.origins.mark(std::move(fill), win->serial);
    }
    case ImageSource::Kind::kRender: {
      std::lock_guard lock(src->drawn->mutex);
      if (!src->drawn->image) {
        std::string error;
        if (auto rendered = renderChat(src->render, src->width, src->height, src->scale, error)) {
          src->drawn->image = std::make_shared<const Image>(std::move(rendered->image));
        }
      }
      image = src->drawn->image;
      break;
    }
    case ImageSource::Kind::kPng: {
      std::lock_guard lock(cacheMutex_);
      auto it = decoded_.find(win->serial);
      if (it != decoded_.end()) {
        image = it->second;
        break;
      }
      std::ifstream in(src->path, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      // Decoded when first captured: a file the codecs cannot read fails its captures only.
      image = in ? imaging_.decode(bytes) : nullptr;
      if (image) decoded_[win->serial] = image;
      break;
    }
  }
  if (!image) return nullptr;
  if (size && (image->width != size->first || image->height != size->second)) {
    image = imaging_.scaled(image, size->first, size->second);
  }
  return w_.origins.mark(std::move(image), win->serial);
}

void SimCapture::captureWindow(uint32_t windowId, int64_t width, int64_t height,
                               ImageHandler done) {
  w_.enter();
  WindowPtr win;
  std::pair<int64_t, int64_t> own;
  std::optional<double> delay = 0.0;
  {
    std::lock_guard lock(w_.mutex);
    w_.log("capture", Row{{"window", windowId}, {"w", width}, {"h", height}});
    win = w_.window(windowId);
    if (win && win->shareable) {
      delay = win->captureDelay;
      own = ownSize(w_, *win);
    } else {
      win.reset();
    }
  }
  if (!delay) return;  // never completes
  w_.clock.schedule(w_.t() + *delay, [this, win, own, width, height, done = std::move(done)] {
    ImagePtr image;
    if (win && width > 0 && height > 0) image = pixels(win, own, std::make_pair(width, height));
    done(image);
  });
}

ImagePtr SimCapture::windowImage(uint32_t windowId) {
  w_.enter();
  WindowPtr win;
  std::pair<int64_t, int64_t> own;
  {
    std::lock_guard lock(w_.mutex);
    win = w_.window(windowId);
    if (win) own = ownSize(w_, *win);
  }
  ImagePtr image = win ? pixels(win, own, std::nullopt) : nullptr;
  std::lock_guard lock(w_.mutex);
  w_.log("capture", Row{{"window", windowId},
                        {"w", image ? Json(image->width) : Json()},
                        {"h", image ? Json(image->height) : Json()}});
  return image;
}

}  // namespace kemu::platform::sim
