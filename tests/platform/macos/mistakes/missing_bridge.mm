// An object handed to a Core Foundation call without saying who owns it.
// expect: requires a bridged cast
#import <Foundation/Foundation.h>

CFIndex length(NSString* name) { return CFStringGetLength((CFStringRef)name); }
