// Simulated time and the scheduler of everything the desktop does later (timeline entries,
// delayed ops, completions). In virtual time sleeps and waits skip forward instead of blocking,
// running what falls due on the way in time order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace kemu::platform::sim {

class SimClock final : public Clock {
 public:
  explicit SimClock(bool virtualTime);
  ~SimClock() override;
  SimClock(const SimClock&) = delete;
  SimClock& operator=(const SimClock&) = delete;

  double now() override;
  void sleep(double seconds) override;
  std::shared_ptr<Signal> makeSignal() override;

  bool isVirtual() const { return virtual_; }

  // Runs `fn` once t has reached `due`, on whichever thread gets there first; never with a
  // lock of the model held.
  void schedule(double due, std::function<void()> fn);
  // Runs every event that is due by now, in time order. A call from inside an event does
  // nothing (the outer call goes on with the queue).
  void runDue();
  // Starts the thread that runs events on their own when nobody calls.
  void start();
  // Stops that thread and drops every pending event.
  void stop();

  // Called with the new t after every skip forward of virtual time, outside every lock.
  void setAfterSkip(std::function<void(double)> hook) { afterSkip_ = std::move(hook); }
  // Blocks until t has reached `target` (true) or `cancelled` answers true (false); the caller
  // wakes it through wake() when what `cancelled` looks at changes.
  bool waitUntil(double target, const std::function<bool()>& cancelled);
  void wake();

  // Virtual time: moves t to `target`, running due events in order on the way; stops early when
  // `done` answers true after an event.
  void advanceTo(double target, const std::function<bool()>& done);

 private:
  struct Event {
    double due;
    uint64_t seq;
    std::function<void()> fn;
  };
  std::optional<double> nextDue();
  void skip(double seconds);
  void runner();

  const bool virtual_;
  const std::chrono::steady_clock::time_point start_;
  std::atomic<double> skipped_{0};

  std::mutex queueMutex_;
  std::condition_variable timeCv_;
  std::vector<Event> queue_;  // a heap, earliest first
  uint64_t seq_ = 0;
  bool stopping_ = false;
  std::thread thread_;

  std::mutex runMutex_;  // one thread runs events at a time, so they keep their order
  std::function<void(double)> afterSkip_;
};

}  // namespace kemu::platform::sim
