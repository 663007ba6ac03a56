// The work queue: one thread runs every submitted item, one at a time, in submission order,
// and a repeating timer whose ticks join the same line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kemu {

class SerialQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // How many items posted with postWhenRoom may wait to run at once.
  static constexpr size_t kRoom = 1024;

  explicit SerialQueue(size_t room = kRoom);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> item);
  // The same, but first waits while `room` items posted this way are waiting to run, so that
  // whoever feeds the queue cannot run far ahead of it.
  void postWhenRoom(std::function<void()> item);
  // Whether a postWhenRoom call is waiting for room now.
  bool full() const;
  // Ticks at first, first + interval, first + 2 × interval, ... on the wall clock, without
  // drift. Like a dispatch timer, a tick that falls due while the previous one still waits in
  // the queue is merged into it.
  void startTimer(Clock::duration first, Clock::duration interval, std::function<void()> tick);
  // No tick runs from now on, not even one already waiting in the queue; a running one finishes.
  void stopTimer();

 private:
  void run();

  struct Item {
    std::function<void()> run;
    bool counted = false;  // posted with postWhenRoom
  };

  const size_t room_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable roomFreed_;
  std::deque<Item> items_;
  size_t counted_ = 0;  // counted items waiting
  size_t posters_ = 0;  // postWhenRoom calls waiting for room
  bool stopping_ = false;

  struct Timer {
    Clock::time_point next;
    Clock::duration interval;
    std::function<void()> tick;
    bool queued = false;
  };
  std::optional<Timer> timer_;

  std::thread thread_;
};

}  // namespace kemu
