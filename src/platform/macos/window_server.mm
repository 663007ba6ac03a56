// The window list through Quartz Window Services; screens and the pointer through AppKit, turned
// into top-left points.
#include "platform/macos/services.h"

#import <CoreGraphics/CoreGraphics.h>

#include <functional>

#include "platform/macos/glue/windows.h"

namespace kemu::platform::macos {
namespace {

// AppKit declares NSScreen for the main thread only. The work thread waits on the main queue,
// which the main run loop serves while runMain turns it; on the main thread itself the work runs
// at once, as waiting there would wait on itself.
void onMainThread(const std::function<void()>& work) {
  if (NSThread.isMainThread) {
    work();
    return;
  }
  const std::function<void()>* job = &work;
  dispatch_sync(dispatch_get_main_queue(), ^{
    (*job)();
  });
}

// The first screen is the one whose bottom-left corner is AppKit's origin.
double mainHeight(NSArray<NSScreen*>* screens) {
  NSScreen* first = screens.firstObject;
  return first != nil ? first.frame.size.height : 0;
}

}  // namespace

std::vector<WindowInfo> MacWindowServer::onScreenWindows() {
  const auto options = static_cast<CGWindowListOption>(
      static_cast<uint32_t>(kCGWindowListOptionOnScreenOnly) | kCGWindowListExcludeDesktopElements);
  Owned<CFArrayRef> list(CGWindowListCopyWindowInfo(options, kCGNullWindowID));
  return windowInfos(list.get());
}

std::vector<Screen> MacWindowServer::screens() {
  std::vector<Screen> out;
  onMainThread([&out] {
    @autoreleasepool {
      NSArray<NSScreen*>* all = NSScreen.screens;
      const double height = mainHeight(all);
      out.reserve(all.count);
      for (NSScreen* screen in all) {
        out.push_back(Screen{topLeftRect(screen.frame, height), screen.backingScaleFactor});
      }
    }
  });
  return out;
}

Point MacWindowServer::pointerLocation() {
  Point out;
  // The pointer is read beside the screen it is measured against, in the same turn of the main
  // thread.
  onMainThread([&out] {
    @autoreleasepool {
      out = topLeftPoint(NSEvent.mouseLocation, mainHeight(NSScreen.screens));
    }
  });
  return out;
}

}  // namespace kemu::platform::macos
