// Real time: the steady clock, real sleeps, and signals on a condition variable.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/services.h"

namespace kemu::platform::linuxdesk {
namespace {

class RealSignal final : public Signal {
 public:
  void signal() override {
    {
      std::lock_guard guard(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }
  bool wait(double timeout) override {
    std::unique_lock guard(mutex_);
    return cv_.wait_for(guard, std::chrono::duration<double>(timeout > 0 ? timeout : 0),
                        [this] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

class RealClock final : public Clock {
 public:
  double now() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void sleep(double seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
  std::shared_ptr<Signal> makeSignal() override { return std::make_shared<RealSignal>(); }
};

}  // namespace

std::unique_ptr<Clock> makeClock() {
  return std::make_unique<RealClock>();
}

}  // namespace kemu::platform::linuxdesk
