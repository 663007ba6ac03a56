// A selector that no class declares: it would fail only at run time.
// expect: declares the selector 'activateWithOption:'
#import <AppKit/AppKit.h>

void front(NSRunningApplication* app) { [app activateWithOption:NSApplicationActivateAllWindows]; }
