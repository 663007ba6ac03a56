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

  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> item);
  // Ticks at first, first + interval, first + 2 × interval, ... on the wall clock, without
  // drift. Like a dispatch timer, a tick that falls due while the previous one still waits in
  // the queue is merged into it.
  void startTimer(Clock::duration first, Clock::duration interval, std::function<void()> tick);
  // No tick runs from now on, not even one already waiting in the queue; a running one finishes.
  void stopTimer();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> items_;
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
