// A bare integer where the event kind's own enumeration is expected.
// expect: no known conversion from 'int' to 'CGEventType'
#import <CoreGraphics/CoreGraphics.h>

CGEventRef moved() { return CGEventCreateMouseEvent(nullptr, 5, CGPoint{1, 2}, kCGMouseButtonLeft); }
