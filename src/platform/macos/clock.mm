// Real time: a monotonic clock, blocking sleeps, and dispatch semaphores for the signals between
// completion handlers and their waiting callers.
#include "platform/macos/services.h"

#import <dispatch/dispatch.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace kemu::platform::macos {
namespace {

class SemaphoreSignal final : public Signal {
 public:
  void signal() override { dispatch_semaphore_signal(semaphore_); }
  bool wait(double timeout) override {
    const double nanoseconds = std::isfinite(timeout) ? std::max(timeout, 0.0) * 1e9 : 0;
    const dispatch_time_t until =
        nanoseconds >= 9.2e18 ? DISPATCH_TIME_FOREVER
                              : dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(nanoseconds));
    return dispatch_semaphore_wait(semaphore_, until) == 0;
  }

 private:
  dispatch_semaphore_t semaphore_ = dispatch_semaphore_create(0);
};

}  // namespace

double MacClock::now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void MacClock::sleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::shared_ptr<Signal> MacClock::makeSignal() {
  return std::make_shared<SemaphoreSignal>();
}

}  // namespace kemu::platform::macos
