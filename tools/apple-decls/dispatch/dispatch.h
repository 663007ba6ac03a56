// Declarations of the Grand Central Dispatch calls the macOS backend uses. In Objective-C the
// dispatch types are objects that ARC manages, as in Apple's SDK, so releasing one by hand is an
// error there.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <objc/NSObject.h>

CF_ASSUME_NONNULL_BEGIN
CF_EXTERN_C_BEGIN

#if defined(__OBJC__)
@protocol OS_dispatch_object <NSObject>
@end
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
@protocol OS_dispatch_queue_attr <OS_dispatch_object>
@end
@protocol OS_dispatch_semaphore <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_object>* dispatch_object_t;
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
typedef NSObject<OS_dispatch_queue_attr>* dispatch_queue_attr_t;
typedef NSObject<OS_dispatch_semaphore>* dispatch_semaphore_t;
#define KD_DISPATCH_RETURNS_RETAINED __attribute__((ns_returns_retained))
#if __has_feature(objc_arc)
#define KD_DISPATCH_UNAVAILABLE_IN_ARC \
  __attribute__((unavailable("not available in automatic reference counting mode")))
#else
#define KD_DISPATCH_UNAVAILABLE_IN_ARC
#endif
#else
typedef struct dispatch_object_s* dispatch_object_t;
typedef struct dispatch_queue_s* dispatch_queue_t;
typedef struct dispatch_queue_attr_s* dispatch_queue_attr_t;
typedef struct dispatch_semaphore_s* dispatch_semaphore_t;
#define KD_DISPATCH_RETURNS_RETAINED
#define KD_DISPATCH_UNAVAILABLE_IN_ARC
#endif

typedef uint64_t dispatch_time_t;
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)
#define NSEC_PER_SEC 1000000000ull
#define DISPATCH_QUEUE_SERIAL nullptr

#if defined(__BLOCKS__)
typedef void (^dispatch_block_t)(void);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_sync(dispatch_queue_t queue, __attribute__((__noescape__)) dispatch_block_t block);
#endif

dispatch_queue_t dispatch_get_main_queue(void);
dispatch_queue_t dispatch_queue_create(const char* _Nullable label,
                                       dispatch_queue_attr_t _Nullable attr)
    KD_DISPATCH_RETURNS_RETAINED;
dispatch_semaphore_t dispatch_semaphore_create(intptr_t value) KD_DISPATCH_RETURNS_RETAINED;
intptr_t dispatch_semaphore_wait(dispatch_semaphore_t dsema, dispatch_time_t timeout);
intptr_t dispatch_semaphore_signal(dispatch_semaphore_t dsema);
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
void dispatch_release(dispatch_object_t object) KD_DISPATCH_UNAVAILABLE_IN_ARC;
void dispatch_retain(dispatch_object_t object) KD_DISPATCH_UNAVAILABLE_IN_ARC;

CF_EXTERN_C_END
CF_ASSUME_NONNULL_END
