// Screen-recording access, shareable content and window screenshots: ScreenCaptureKit from
// macOS 14.0, the window-list image call before it, reached at run time because current SDKs
// no longer offer it to code built against them.
#include "platform/macos/services.h"

#import <CoreGraphics/CoreGraphics.h>

#include <dlfcn.h>

#include <algorithm>

#include "platform/macos/glue/images.h"

namespace kemu::platform::macos {
namespace {

using WindowImageCall = CGImageRef (*)(CGRect, CGWindowListOption, CGWindowID, CGWindowImageOption);

WindowImageCall windowImageCall() {
  static const auto call =
      reinterpret_cast<WindowImageCall>(dlsym(RTLD_DEFAULT, "CGWindowListCreateImage"));
  return call;
}

ShareableContent numbers(SCShareableContent* content) {
  ShareableContent out;
  for (SCWindow* window in content.windows) out.windows.push_back(window.windowID);
  for (SCDisplay* display in content.displays) out.displays.push_back(display.displayID);
  for (SCRunningApplication* app in content.applications) {
    out.applications.push_back(app.processID);
  }
  // The interface promises the main display first.
  auto main = std::find(out.displays.begin(), out.displays.end(), CGMainDisplayID());
  if (main != out.displays.end()) std::rotate(out.displays.begin(), main, main + 1);
  return out;
}

}  // namespace

void ShareableCache::store(SCShareableContent* content) {
  std::lock_guard lock(mutex_);
  content_ = content;
}

SCShareableContent* ShareableCache::latest() {
  std::lock_guard lock(mutex_);
  return content_;
}

bool MacCapture::preflightAccess() {
  return CGPreflightScreenCaptureAccess();
}

bool MacCapture::requestAccess() {
  return CGRequestScreenCaptureAccess();
}

void MacCapture::shareableContent(ContentHandler done) {
  ShareableCache* cache = &cache_;
  [SCShareableContent
      getShareableContentExcludingDesktopWindows:YES
                             onScreenWindowsOnly:YES
                               completionHandler:^(SCShareableContent* _Nullable content,
                                                   NSError* _Nullable error) {
                                 if (content == nil) {
                                   std::optional<std::string> text;
                                   if (error != nil) text = fromNS(error.localizedDescription);
                                   done(std::nullopt, std::move(text));
                                   return;
                                 }
                                 cache->store(content);
                                 done(numbers(content), std::nullopt);
                               }];
}

void MacCapture::captureWindow(uint32_t windowId, int64_t width, int64_t height,
                               ImageHandler done) {
  if (@available(macOS 14.0, *)) {
    SCShareableContent* content = cache_.latest();
    SCWindow* found = nil;
    for (SCWindow* window in content.windows) {
      if (window.windowID == windowId) found = window;
    }
    if (found == nil || width <= 0 || height <= 0) {
      done(nullptr);
      return;
    }
    SCContentFilter* filter = [[SCContentFilter alloc] initWithDesktopIndependentWindow:found];
    SCStreamConfiguration* configuration = [[SCStreamConfiguration alloc] init];
    configuration.width = static_cast<size_t>(width);
    configuration.height = static_cast<size_t>(height);
    configuration.showsCursor = NO;
    [SCScreenshotManager captureImageWithFilter:filter
                                  configuration:configuration
                              completionHandler:^(CGImageRef _Nullable image, NSError* _Nullable) {
                                done(imageFrom(image));
                              }];
  } else {
    done(nullptr);
  }
}

ImagePtr MacCapture::windowImage(uint32_t windowId) {
  WindowImageCall call = windowImageCall();
  if (call == nullptr) return nullptr;
  const auto options = static_cast<CGWindowImageOption>(
      static_cast<uint32_t>(kCGWindowImageBoundsIgnoreFraming) | kCGWindowImageBestResolution);
  CGImageRef image = call(CGRectNull, kCGWindowListOptionIncludingWindow, windowId, options);
  ImagePtr out = imageFrom(image);
  CGImageRelease(image);
  return out;
}

}  // namespace kemu::platform::macos
