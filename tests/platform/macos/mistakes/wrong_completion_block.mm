// A completion handler missing the error argument the framework passes.
// expect: with an rvalue of type 'void (^)(SCShareableContent *__strong)'
#import <ScreenCaptureKit/ScreenCaptureKit.h>

void content() {
  [SCShareableContent getShareableContentExcludingDesktopWindows:YES
                                             onScreenWindowsOnly:YES
                                               completionHandler:^(SCShareableContent* content) {
                                                 (void)content;
                                               }];
}
