// An activation option that macOS 14 deprecated and ignores.
// target: 14.0
// expect: first deprecated in macOS 14.0
#import <AppKit/AppKit.h>

void front(NSRunningApplication* app) {
  [app activateWithOptions:NSApplicationActivateIgnoringOtherApps];
}
