// A captured local written inside a block without __block: the block writes a copy.
// expect: missing __block type specifier
#import <dispatch/dispatch.h>

int count() {
  int calls = 0;
  dispatch_async(dispatch_get_main_queue(), ^{
    calls = 1;
  });
  return calls;
}
