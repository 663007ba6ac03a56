// A macOS 14 call made without an availability check, in a backend that deploys to 13.
// expect: is only available on macOS 14.0 or newer
#import <ScreenCaptureKit/ScreenCaptureKit.h>

void capture(SCContentFilter* filter, SCStreamConfiguration* config) {
  [SCScreenshotManager captureImageWithFilter:filter
                                configuration:config
                            completionHandler:^(CGImageRef _Nullable, NSError* _Nullable) {
                            }];
}
