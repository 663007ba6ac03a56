// The window list through Quartz Window Services; screens and the pointer through AppKit, turned
// into top-left points.
#include "platform/macos/services.h"

#import <CoreGraphics/CoreGraphics.h>

#include "platform/macos/glue/windows.h"

namespace kemu::platform::macos {
namespace {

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
  @autoreleasepool {
    NSArray<NSScreen*>* all = NSScreen.screens;
    const double height = mainHeight(all);
    std::vector<Screen> out;
    out.reserve(all.count);
    for (NSScreen* screen in all) {
      out.push_back(Screen{topLeftRect(screen.frame, height), screen.backingScaleFactor});
    }
    return out;
  }
}

Point MacWindowServer::pointerLocation() {
  @autoreleasepool {
    return topLeftPoint(NSEvent.mouseLocation, mainHeight(NSScreen.screens));
  }
}

}  // namespace kemu::platform::macos
