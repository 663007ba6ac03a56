// Screen-recording permission, shareable content and window screenshots.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/image.h"

namespace kemu::platform {

// What may be captured right now.
struct ShareableContent {
  std::vector<uint32_t> windows;   // window numbers
  std::vector<uint32_t> displays;  // display ids, main display first
  std::vector<Pid> applications;   // process ids
};

// Completion handlers may run on any thread, the waiting caller's included.
using ContentHandler =
    std::function<void(std::optional<ShareableContent> content, std::optional<std::string> error)>;
using ImageHandler = std::function<void(ImagePtr image)>;

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;

  virtual bool preflightAccess() = 0;
  // May show the system's permission prompt.
  virtual bool requestAccess() = 0;

  virtual void shareableContent(ContentHandler done) = 0;
  // One shareable window alone, whatever covers it, at width × height pixels and without the
  // pointer. Where the system captures windows this way (`WindowCapture::kShareable`).
  virtual void captureWindow(uint32_t windowId, int64_t width, int64_t height,
                             ImageHandler done) = 0;
  // One window alone at its own full resolution, without its shadow, synchronously. Where the
  // system captures windows this way (`WindowCapture::kImmediate`).
  virtual ImagePtr windowImage(uint32_t windowId) = 0;
};

}  // namespace kemu::platform
