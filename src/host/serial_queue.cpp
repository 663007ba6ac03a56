#include "host/serial_queue.h"

namespace kemu {

SerialQueue::SerialQueue(size_t room) : room_(room), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SerialQueue::post(std::function<void()> item) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back({std::move(item)});
  }
  wake_.notify_all();
}

void SerialQueue::postWhenRoom(std::function<void()> item) {
  {
    std::unique_lock lock(mutex_);
    if (counted_ >= room_) {
      ++posters_;
      roomFreed_.wait(lock, [&] { return counted_ < room_; });
      --posters_;
    }
    items_.push_back({std::move(item), true});
    ++counted_;
  }
  wake_.notify_all();
}

bool SerialQueue::full() const {
  std::lock_guard lock(mutex_);
  return posters_ > 0;
}

void SerialQueue::startTimer(Clock::duration first, Clock::duration interval,
                             std::function<void()> tick) {
  {
    std::lock_guard lock(mutex_);
    timer_ = Timer{Clock::now() + first, interval, std::move(tick), false};
  }
  wake_.notify_all();
}

void SerialQueue::stopTimer() {
  std::lock_guard lock(mutex_);
  timer_.reset();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (timer_ && !timer_->queued && Clock::now() >= timer_->next) {
      // Skip the deadlines that passed while the queue was busy, keeping the phase.
      auto now = Clock::now();
      while (timer_->next <= now) timer_->next += timer_->interval;
      timer_->queued = true;
      items_.push_back({[this] {
        std::function<void()> tick;
        {
          std::lock_guard inner(mutex_);
          if (!timer_) return;
          timer_->queued = false;
          tick = timer_->tick;
        }
        tick();
      }});
    }
    if (!items_.empty()) {
      Item item = std::move(items_.front());
      items_.pop_front();
      if (item.counted) {
        --counted_;
        if (posters_ > 0) roomFreed_.notify_all();
      }
      lock.unlock();
      item.run();
      lock.lock();
      continue;
    }
    if (stopping_) return;
    if (timer_ && !timer_->queued) {
      wake_.wait_until(lock, timer_->next);
    } else {
      wake_.wait(lock);
    }
  }
}

}  // namespace kemu
