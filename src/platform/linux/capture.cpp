// Window screenshots through Composite: every top-level window is redirected once, when the
// backend starts, so that each keeps its own pixels whatever covers it; a capture names the
// frame's pixmap (the client's gives BadMatch) and reads it with XGetImage.
//
// Right after the redirect a window that was covered holds the covering window's pixels until
// its application has repainted it. A capture in that first moment (one-shot mode) therefore
// waits for the frame's first damage, at most until 250 ms after the redirect.
#include <chrono>
#include <map>
#include <set>

#include "platform/linux/services.h"

// X headers last: their macros (Status, Bool, None...) clash with the platform's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

namespace kemu::platform::linuxdesk {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kFirstPaintWait = std::chrono::milliseconds(250);

// The colour channels' places in a pixel. An image of a pixmap carries none: they are the
// window's visual's.
struct Masks {
  unsigned long red = 0, green = 0, blue = 0;
};

// BGRX (or premultiplied BGRA) in the server's order to premultiplied RGBA.
bool convertFast(const XImage& image, const Masks& masks, Image& out) {
  if (image.bits_per_pixel != 32 || image.byte_order != LSBFirst || masks.red != 0xff0000 ||
      masks.green != 0xff00 || masks.blue != 0xff) {
    return false;
  }
  // A 32-bit visual carries alpha in the fourth byte, already premultiplied as Render wants.
  const bool alpha = image.depth == 32;
  uint8_t* dst = out.rgba.data();
  for (int64_t y = 0; y < out.height; ++y) {
    const auto* src = reinterpret_cast<const uint8_t*>(image.data) + y * image.bytes_per_line;
    for (int64_t x = 0; x < out.width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = alpha ? src[3] : 255;
    }
  }
  return true;
}

int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Any other pixel layout, one pixel at a time (55 ms for a large window, so only as a fallback).
void convertSlow(XImage& image, const Masks& visual, Image& out) {
  const unsigned long masks[3] = {visual.red, visual.green, visual.blue};
  uint8_t* dst = out.rgba.data();
  for (int64_t y = 0; y < out.height; ++y) {
    for (int64_t x = 0; x < out.width; ++x, dst += 4) {
      unsigned long pixel = XGetPixel(&image, static_cast<int>(x), static_cast<int>(y));
      for (int c = 0; c < 3; ++c) {
        unsigned long max = masks[c] >> shiftOf(masks[c]);
        unsigned long value = (pixel & masks[c]) >> shiftOf(masks[c]);
        dst[c] = max == 0 ? 0 : static_cast<uint8_t>(value * 255 / max);
      }
      dst[3] = 255;
    }
  }
}

ImagePtr scaledNearest(const ImagePtr& image, int64_t width, int64_t height) {
  auto out = std::make_shared<Image>();
  out->width = width;
  out->height = height;
  out->rgba.resize(static_cast<size_t>(width * height * 4));
  for (int64_t y = 0; y < height; ++y) {
    const int64_t sy = y * image->height / height;
    for (int64_t x = 0; x < width; ++x) {
      const int64_t sx = x * image->width / width;
      const uint8_t* src = &image->rgba[static_cast<size_t>((sy * image->width + sx) * 4)];
      std::copy(src, src + 4, &out->rgba[static_cast<size_t>((y * width + x) * 4)]);
    }
  }
  return out;
}

class LinuxCapture final : public ScreenCapture {
 public:
  LinuxCapture(X11& x11, Workspace& workspace) : x11_(x11), workspace_(workspace) { redirect(); }

  ~LinuxCapture() override { closeWatch(); }

  bool preflightAccess() override { return composite_; }
  // There is no permission to ask for on X11: Composite is there or it is not.
  bool requestAccess() override { return composite_; }

  void shareableContent(ContentHandler done) override {
    ShareableContent content;
    for (const TopLevel& w : x11_.topLevels()) {
      if (w.viewable) content.windows.push_back(static_cast<uint32_t>(w.window));
    }
    content.displays = displays();
    for (const RunningApp& app : workspace_.runningApplications()) {
      content.applications.push_back(app.pid);
    }
    done(std::move(content), std::nullopt);
  }

  void captureWindow(uint32_t windowId, int64_t width, int64_t height, ImageHandler done) override {
    ImagePtr image = windowImage(windowId);
    if (image && width > 0 && height > 0 && (image->width != width || image->height != height)) {
      image = scaledNearest(image, width, height);
    }
    done(std::move(image));
  }

  ImagePtr windowImage(uint32_t windowId) override {
    if (!composite_) return nullptr;
    const XWindow frame = x11_.frameOf(windowId);
    awaitFirstPaint(frame);

    auto guard = x11_.lock();
    Display* display = x11_.display();
    XWindowAttributes attributes;
    // An iconic (unmapped) window has no pixmap to name.
    if (XGetWindowAttributes(display, frame, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      return nullptr;
    }
    int x = 0, y = 0;
    int width = attributes.width + 2 * attributes.border_width;
    int height = attributes.height + 2 * attributes.border_width;
    // The window list leaves client-side shadows out of the bounds; the picture does the same.
    auto extents = x11_.longs(windowId, x11_.atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL);
    if (extents && extents->size() == 4) {
      const auto& e = *extents;
      if (static_cast<long>(e[0] + e[1]) < width && static_cast<long>(e[2] + e[3]) < height) {
        x = static_cast<int>(e[0]);
        y = static_cast<int>(e[2]);
        width -= static_cast<int>(e[0] + e[1]);
        height -= static_cast<int>(e[2] + e[3]);
      }
    }
    if (width <= 0 || height <= 0) return nullptr;
    Pixmap pixmap = XCompositeNameWindowPixmap(display, frame);
    XImage* image = XGetImage(display, pixmap, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XFreePixmap(display, pixmap);
    if (image == nullptr) return nullptr;

    auto out = std::make_shared<Image>();
    out->width = width;
    out->height = height;
    out->rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const Masks masks{attributes.visual->red_mask, attributes.visual->green_mask,
                      attributes.visual->blue_mask};
    if (!convertFast(*image, masks, *out)) convertSlow(*image, masks, *out);
    XDestroyImage(image);
    return out;
  }

 private:
  void redirect() {
    auto guard = x11_.lock();
    Display* display = x11_.display();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XCompositeQueryExtension(display, &event, &error)) return;
    XCompositeQueryVersion(display, &major, &minor);
    if (major == 0 && minor < 2) return;
    composite_ = true;
    XCompositeRedirectSubwindows(display, x11_.root(), CompositeRedirectAutomatic);
    XSync(display, False);
    redirectedAt_ = SteadyClock::now();

    // A compositing manager keeps every window's pixels already: nothing to wait for.
    std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    if (XGetSelectionOwner(display, x11_.atom(selection.c_str())) != 0) return;
    watchHiddenFrames(display);
  }

  // The frames that were not wholly on screen and uncovered at the redirect: only their
  // pixmaps may hold someone else's pixels until they repaint.
  void watchHiddenFrames(Display* display) {
    const Rect screen{0, 0, static_cast<double>(DisplayWidth(display, DefaultScreen(display))),
                      static_cast<double>(DisplayHeight(display, DefaultScreen(display)))};
    std::vector<TopLevel> all = x11_.topLevels();
    std::vector<const TopLevel*> hidden;
    for (size_t i = 0; i < all.size(); ++i) {
      if (!all[i].viewable) continue;
      const Rect& r = all[i].rect;
      bool whole = screen.intersection(r) == r;
      for (size_t j = 0; j < i && whole; ++j) {
        if (all[j].viewable && all[j].rect.intersects(r)) whole = false;
      }
      if (!whole) hidden.push_back(&all[i]);
    }
    if (hidden.empty()) return;
    // Damage events come on a connection of their own, which nothing else reads.
    watch_ = XOpenDisplay(DisplayString(display));
    if (watch_ == nullptr) return;
    int error = 0;
    if (!XDamageQueryExtension(watch_, &damageEvent_, &error)) {
      closeWatch();
      return;
    }
    // The client's own damage, not the frame's: the server repaints the decorations at once,
    // the application its window only when it gets to it.
    for (const TopLevel* w : hidden) {
      watched_.emplace(w->frame,
                       Watched{w->window, XDamageCreate(watch_, w->window, XDamageReportNonEmpty)});
    }
    // A new damage object reports the whole window at once; that report comes before these
    // requests, every later one after them.
    firstFreshSerial_ = NextRequest(watch_);
    for (auto& [frame, watched] : watched_) XDamageSubtract(watch_, watched.damage, 0, 0);
    XFlush(watch_);
  }

  void closeWatch() {
    if (watch_ == nullptr) return;
    for (auto& [frame, watched] : watched_) XDamageDestroy(watch_, watched.damage);
    watched_.clear();
    XCloseDisplay(watch_);
    watch_ = nullptr;
  }

  void readDamage() {
    while (XPending(watch_) > 0) {
      XEvent event;
      XNextEvent(watch_, &event);
      if (event.type == damageEvent_ + XDamageNotify) {
        const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
        if (notify->serial < firstFreshSerial_) continue;
        painted_.insert(notify->drawable);
      }
    }
  }

  void awaitFirstPaint(XWindow frame) {
    std::lock_guard guard(watchMutex_);
    if (watch_ == nullptr) return;
    const auto deadline = redirectedAt_ + kFirstPaintWait;
    if (auto it = watched_.find(frame); it != watched_.end()) {
      for (;;) {
        readDamage();
        if (painted_.contains(it->second.client)) break;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() <= 0) break;
        pollfd fd{ConnectionNumber(watch_), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left.count()));
      }
    }
    if (SteadyClock::now() >= deadline) closeWatch();
  }

  std::vector<uint32_t> displays() {
    auto guard = x11_.lock();
    std::vector<uint32_t> out;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(x11_.display(), x11_.root(), True, &count);
    for (int i = 0; i < count; ++i) {
      // A monitor is known by its first output; one without outputs by its place in the list.
      uint32_t id = monitors[i].noutput > 0 ? static_cast<uint32_t>(monitors[i].outputs[0])
                                            : static_cast<uint32_t>(i + 1);
      if (monitors[i].primary) {
        out.insert(out.begin(), id);
      } else {
        out.push_back(id);
      }
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
    return out;
  }

  X11& x11_;
  Workspace& workspace_;
  bool composite_ = false;
  SteadyClock::time_point redirectedAt_{};
  std::mutex watchMutex_;
  Display* watch_ = nullptr;
  int damageEvent_ = 0;
  unsigned long firstFreshSerial_ = 0;
  struct Watched {
    XWindow client;
    Damage damage;
  };
  std::map<XWindow, Watched> watched_;  // by frame
  std::set<XWindow> painted_;
};

}  // namespace

std::unique_ptr<ScreenCapture> makeCapture(X11& x11, Workspace& workspace) {
  return std::make_unique<LinuxCapture>(x11, workspace);
}

}  // namespace kemu::platform::linuxdesk
