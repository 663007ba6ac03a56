// Simulated time: the real and the virtual clock, their signals and the event scheduler.
#include "platform/sim/clock.h"

#include <algorithm>
#include <cmath>

namespace kemu::platform::sim {
namespace {

using Steady = std::chrono::steady_clock;

bool later(const auto& a, const auto& b) {
  return a.due != b.due ? a.due > b.due : a.seq > b.seq;
}

thread_local bool tRunningEvents = false;

class RealSignal final : public Signal {
 public:
  void signal() override {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }
  bool wait(double timeout) override {
    std::unique_lock lock(mutex_);
    if (!std::isfinite(timeout)) {
      cv_.wait(lock, [&] { return signalled_; });
      return true;
    }
    return cv_.wait_for(lock, std::chrono::duration<double>(std::max(timeout, 0.0)),
                        [&] { return signalled_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

// A wait on it skips virtual time forward to the completion that signals it, or to its
// deadline when that comes first.
class VirtualSignal final : public Signal {
 public:
  explicit VirtualSignal(SimClock& clock) : clock_(clock) {}
  void signal() override {
    {
      std::lock_guard lock(mutex_);
      signalled_ = true;
    }
    cv_.notify_all();
  }
  bool wait(double timeout) override {
    if (!(timeout >= 0)) timeout = 0;
    if (!std::isfinite(timeout)) {
      // Nothing to skip to: wait for whatever thread signals.
      clock_.runDue();
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return signalled_; });
      return true;
    }
    clock_.advanceTo(clock_.now() + timeout, [&] { return signalled(); });
    return signalled();
  }

 private:
  bool signalled() {
    std::lock_guard lock(mutex_);
    return signalled_;
  }
  SimClock& clock_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_ = false;
};

}  // namespace

SimClock::SimClock(bool virtualTime) : virtual_(virtualTime), start_(Steady::now()) {}

SimClock::~SimClock() {
  stop();
}

double SimClock::now() {
  return std::chrono::duration<double>(Steady::now() - start_).count() + skipped_.load();
}

void SimClock::sleep(double seconds) {
  if (!(seconds > 0)) {
    runDue();
    return;
  }
  if (!virtual_) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    runDue();
    return;
  }
  advanceTo(now() + seconds, {});
}

std::shared_ptr<Signal> SimClock::makeSignal() {
  if (virtual_) return std::make_shared<VirtualSignal>(*this);
  return std::make_shared<RealSignal>();
}

void SimClock::schedule(double due, std::function<void()> fn) {
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return;
    queue_.push_back(Event{due, seq_++, std::move(fn)});
    std::push_heap(queue_.begin(), queue_.end(), [](auto& a, auto& b) { return later(a, b); });
  }
  timeCv_.notify_all();
}

std::optional<double> SimClock::nextDue() {
  std::lock_guard lock(queueMutex_);
  if (queue_.empty()) return std::nullopt;
  return queue_.front().due;
}

void SimClock::runDue() {
  if (tRunningEvents) return;
  std::lock_guard run(runMutex_);
  tRunningEvents = true;
  while (true) {
    std::function<void()> fn;
    {
      std::lock_guard lock(queueMutex_);
      if (queue_.empty() || queue_.front().due > now()) break;
      std::pop_heap(queue_.begin(), queue_.end(), [](auto& a, auto& b) { return later(a, b); });
      fn = std::move(queue_.back().fn);
      queue_.pop_back();
    }
    fn();
  }
  tRunningEvents = false;
}

void SimClock::skip(double seconds) {
  if (seconds > 0) {
    {
      std::lock_guard lock(queueMutex_);
      skipped_.store(skipped_.load() + seconds);
    }
    timeCv_.notify_all();
  }
  if (afterSkip_) afterSkip_(now());
}

void SimClock::advanceTo(double target, const std::function<bool()>& done) {
  while (true) {
    runDue();
    if (done && done()) return;
    double t = now();
    auto next = nextDue();
    if (next && *next <= target) {
      skip(*next - t);
      continue;
    }
    skip(target - t);
    runDue();
    return;
  }
}

bool SimClock::waitUntil(double target, const std::function<bool()>& cancelled) {
  std::unique_lock lock(queueMutex_);
  while (true) {
    if (cancelled()) return false;
    double left = target - now();
    if (left <= 0) return true;
    // Wall time moves t too, so wake at the latest when the wall clock gets there.
    timeCv_.wait_for(lock, std::chrono::duration<double>(std::min(left, 0.05)));
  }
}

void SimClock::wake() {
  { std::lock_guard lock(queueMutex_); }
  timeCv_.notify_all();
}

void SimClock::start() {
  std::lock_guard lock(queueMutex_);
  if (thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { runner(); });
}

void SimClock::stop() {
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
    queue_.clear();
  }
  timeCv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SimClock::runner() {
  while (true) {
    {
      std::unique_lock lock(queueMutex_);
      if (stopping_) return;
      if (queue_.empty()) {
        timeCv_.wait(lock);
      } else {
        double left = queue_.front().due - now();
        if (left > 0) timeCv_.wait_for(lock, std::chrono::duration<double>(std::min(left, 1.0)));
      }
      if (stopping_) return;
    }
    runDue();
  }
}

}  // namespace kemu::platform::sim
