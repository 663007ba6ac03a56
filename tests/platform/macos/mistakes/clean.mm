// The calls the mistakes below get wrong, done right: this one must type-check.
#import <AppKit/AppKit.h>
#import <ApplicationServices/ApplicationServices.h>
#import <ScreenCaptureKit/ScreenCaptureKit.h>
#include <dlfcn.h>

void clean(NSString* name, NSRunningApplication* app, SCContentFilter* filter,
           SCStreamConfiguration* config) {
  CFStringRef bridged = (__bridge CFStringRef)name;
  (void)CFStringGetLength(bridged);
  if (@available(macOS 14.0, *)) {
    [SCScreenshotManager captureImageWithFilter:filter
                                  configuration:config
                              completionHandler:^(CGImageRef _Nullable, NSError* _Nullable) {
                              }];
  }
  [SCShareableContent getShareableContentExcludingDesktopWindows:YES
                                             onScreenWindowsOnly:YES
                                               completionHandler:^(SCShareableContent* content,
                                                                   NSError* error) {
                                                 (void)content;
                                                 (void)error;
                                               }];
  [app activateWithOptions:NSApplicationActivateAllWindows];
  __block int calls = 0;
  dispatch_async(dispatch_get_main_queue(), ^{
    ++calls;
  });
  dispatch_queue_t queue = dispatch_queue_create("kemu.audio", DISPATCH_QUEUE_SERIAL);
  (void)queue;
  CGEventRef event = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, CGPoint{1, 2},
                                             kCGMouseButtonLeft);
  if (event != nullptr) CFRelease(event);
  (void)dlsym(RTLD_DEFAULT, "CGWindowListCreateImage");
}
