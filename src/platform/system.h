// Facts about the operating system.
#pragma once

namespace kemu::platform {

// How one window's image is taken on this system.
enum class WindowCapture {
  // Through the shareable content: asynchronously, of a window listed there, at a pixel size the
  // caller picks (`ScreenCapture::captureWindow`).
  kShareable,
  // At once, of any window, at its own resolution (`ScreenCapture::windowImage`).
  kImmediate,
};

// What the system offers that not every system has.
struct Capabilities {
  WindowCapture windowCapture = WindowCapture::kImmediate;
  // The audio of one application can be captured on its own.
  bool applicationAudio = false;
};

class System {
 public:
  virtual ~System() = default;
  virtual Capabilities capabilities() = 0;
};

}  // namespace kemu::platform
