// Declarations of the CoreGraphics calls the macOS backend uses (geometry, the window list,
// window images, bitmaps, synthesised events, screen-capture access), from Apple's documented
// signatures.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <sys/types.h>

CF_ASSUME_NONNULL_BEGIN
CF_EXTERN_C_BEGIN

typedef double CGFloat;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
  CGFloat width;
  CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef struct CGRect CGRect;
extern const CGRect CGRectNull;

typedef uint32_t CGDirectDisplayID;
CGDirectDisplayID CGMainDisplayID(void);

// The window list.
typedef uint32_t CGWindowID;
CF_OPTIONS(uint32_t, CGWindowListOption){
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = 1 << 0,
    kCGWindowListOptionOnScreenAboveWindow = 1 << 1,
    kCGWindowListOptionOnScreenBelowWindow = 1 << 2,
    kCGWindowListOptionIncludingWindow = 1 << 3,
    kCGWindowListExcludeDesktopElements = 1 << 4,
};
CF_OPTIONS(uint32_t, CGWindowImageOption){
    kCGWindowImageDefault = 0,
    kCGWindowImageBoundsIgnoreFraming = 1 << 0,
    kCGWindowImageShouldBeOpaque = 1 << 1,
    kCGWindowImageOnlyShadows = 1 << 2,
    kCGWindowImageBestResolution = 1 << 3,
    kCGWindowImageNominalResolution = 1 << 4,
};
enum { kCGNullWindowID = 0 };
extern const CFStringRef kCGWindowNumber;
extern const CFStringRef kCGWindowLayer;
extern const CFStringRef kCGWindowBounds;
extern const CFStringRef kCGWindowOwnerPID;
extern const CFStringRef kCGWindowOwnerName;
extern const CFStringRef kCGWindowName;
extern const CFStringRef kCGWindowAlpha;
CFArrayRef _Nullable CGWindowListCopyWindowInfo(CGWindowListOption option,
                                                CGWindowID relativeToWindow) CF_RETURNS_RETAINED;

// Images and bitmaps.
typedef struct CGImage* CGImageRef;
typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGContext* CGContextRef;
CF_ENUM(uint32_t, CGImageAlphaInfo){
    kCGImageAlphaNone = 0,          kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2, kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,         kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6, kCGImageAlphaOnly = 7,
};
CF_OPTIONS(uint32_t, CGBitmapInfo){
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapByteOrderMask = 0x7000,
    kCGBitmapByteOrderDefault = 0 << 12,
    kCGBitmapByteOrder32Little = 2 << 12,
    kCGBitmapByteOrder32Big = 4 << 12,
};
CF_ENUM(int32_t, CGColorRenderingIntent){
    kCGRenderingIntentDefault = 0,
};
typedef void (*CGDataProviderReleaseDataCallback)(void* _Nullable info, const void* data,
                                                  size_t size);
extern const CFStringRef kCGColorSpaceSRGB;
CGColorSpaceRef _Nullable CGColorSpaceCreateWithName(CFStringRef name) CF_RETURNS_RETAINED;
void CGColorSpaceRelease(CGColorSpaceRef _Nullable space);
CGDataProviderRef _Nullable CGDataProviderCreateWithData(
    void* _Nullable info, const void* _Nullable data, size_t size,
    CGDataProviderReleaseDataCallback _Nullable releaseData) CF_RETURNS_RETAINED;
void CGDataProviderRelease(CGDataProviderRef _Nullable provider);
CGImageRef _Nullable CGImageCreate(size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bitsPerPixel, size_t bytesPerRow,
                                   CGColorSpaceRef _Nullable space, CGBitmapInfo bitmapInfo,
                                   CGDataProviderRef _Nullable provider,
                                   const CGFloat* _Nullable decode, bool shouldInterpolate,
                                   CGColorRenderingIntent intent) CF_RETURNS_RETAINED;
size_t CGImageGetWidth(CGImageRef _Nullable image);
size_t CGImageGetHeight(CGImageRef _Nullable image);
void CGImageRelease(CGImageRef _Nullable image);
CGContextRef _Nullable CGBitmapContextCreate(void* _Nullable data, size_t width, size_t height,
                                             size_t bitsPerComponent, size_t bytesPerRow,
                                             CGColorSpaceRef _Nullable space,
                                             uint32_t bitmapInfo) CF_RETURNS_RETAINED;
void CGContextDrawImage(CGContextRef _Nullable c, CGRect rect, CGImageRef _Nullable image);
void CGContextRelease(CGContextRef _Nullable c);

// Deprecated in macOS 14 and gone from the macOS 15 SDK's available calls: reached at run time.
CGImageRef _Nullable CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption,
                                             CGWindowID windowID, CGWindowImageOption imageOption)
    CF_RETURNS_RETAINED KD_OBSOLETED(10.5, 14.0, 15.0);

// Screen-capture access.
bool CGPreflightScreenCaptureAccess(void) API_AVAILABLE(macos(10.15));
bool CGRequestScreenCaptureAccess(void) API_AVAILABLE(macos(10.15));

// Synthesised events.
typedef struct CF_BRIDGED_TYPE(id) __CGEvent* CGEventRef;
typedef struct CF_BRIDGED_TYPE(id) __CGEventSource* CGEventSourceRef;
CF_ENUM(int32_t, CGEventSourceStateID){
    kCGEventSourceStatePrivate = -1,
    kCGEventSourceStateCombinedSessionState = 0,
    kCGEventSourceStateHIDSystemState = 1,
};
CF_ENUM(uint32_t, CGEventType){
    kCGEventNull = 0,          kCGEventLeftMouseDown = 1, kCGEventLeftMouseUp = 2,
    kCGEventRightMouseDown = 3, kCGEventRightMouseUp = 4, kCGEventMouseMoved = 5,
    kCGEventKeyDown = 10,      kCGEventKeyUp = 11,        kCGEventScrollWheel = 22,
};
#define kCGAnyInputEventType ((CGEventType)(~0))
CF_ENUM(uint32_t, CGMouseButton){
    kCGMouseButtonLeft = 0,
    kCGMouseButtonRight = 1,
    kCGMouseButtonCenter = 2,
};
CF_ENUM(uint32_t, CGEventField){
    kCGMouseEventClickState = 1,
};
CF_OPTIONS(uint64_t, CGEventFlags){
    kCGEventFlagMaskAlphaShift = 0x00010000,
    kCGEventFlagMaskShift = 0x00020000,
    kCGEventFlagMaskControl = 0x00040000,
    kCGEventFlagMaskAlternate = 0x00080000,
    kCGEventFlagMaskCommand = 0x00100000,
};
CF_ENUM(uint32_t, CGEventTapLocation){
    kCGHIDEventTap = 0,
    kCGSessionEventTap = 1,
    kCGAnnotatedSessionEventTap = 2,
};
CF_ENUM(uint32_t, CGScrollEventUnit){
    kCGScrollEventUnitPixel = 0,
    kCGScrollEventUnitLine = 1,
};
typedef uint16_t CGKeyCode;

CGEventSourceRef _Nullable CGEventSourceCreate(CGEventSourceStateID stateID) CF_RETURNS_RETAINED;
CGEventRef _Nullable CGEventCreateMouseEvent(CGEventSourceRef _Nullable source,
                                             CGEventType mouseType, CGPoint mouseCursorPosition,
                                             CGMouseButton mouseButton) CF_RETURNS_RETAINED;
CGEventRef _Nullable CGEventCreateKeyboardEvent(CGEventSourceRef _Nullable source,
                                                CGKeyCode virtualKey,
                                                bool keyDown) CF_RETURNS_RETAINED;
CGEventRef _Nullable CGEventCreateScrollWheelEvent2(CGEventSourceRef _Nullable source,
                                                    CGScrollEventUnit units, uint32_t wheelCount,
                                                    int32_t wheel1, int32_t wheel2,
                                                    int32_t wheel3) CF_RETURNS_RETAINED
    API_AVAILABLE(macos(10.13));
void CGEventSetIntegerValueField(CGEventRef _Nullable event, CGEventField field, int64_t value);
void CGEventSetFlags(CGEventRef _Nullable event, CGEventFlags flags);
void CGEventPost(CGEventTapLocation tap, CGEventRef _Nullable event);
void CGEventPostToPid(pid_t pid, CGEventRef _Nullable event) API_AVAILABLE(macos(10.11));
CFTimeInterval CGEventSourceSecondsSinceLastEventType(CGEventSourceStateID stateID,
                                                      CGEventType eventType);

CF_EXTERN_C_END
CF_ASSUME_NONNULL_END
