// A manual release, which ARC does itself.
// expect: ARC forbids explicit message send of 'release'
#import <Foundation/Foundation.h>

void drop(NSString* name) { [name release]; }
