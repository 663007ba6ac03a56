// The window-image call named directly: the macOS 15 SDK no longer offers it.
// target: 15.0
// expect: is unavailable: obsoleted in macOS 15.0
#import <CoreGraphics/CoreGraphics.h>

CGImageRef image(CGWindowID window) {
  return CGWindowListCreateImage(CGRectNull, kCGWindowListOptionIncludingWindow, window,
                                 kCGWindowImageBestResolution);
}
