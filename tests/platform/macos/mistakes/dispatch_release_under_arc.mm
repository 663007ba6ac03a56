// A dispatch object released by hand, which ARC manages like any other object.
// expect: not available in automatic reference counting mode
#import <dispatch/dispatch.h>

void drop() {
  dispatch_queue_t queue = dispatch_queue_create("kemu.audio", DISPATCH_QUEUE_SERIAL);
  dispatch_release(queue);
}
