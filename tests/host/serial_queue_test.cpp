// The work queue: one item at a time, in order, with timer ticks joining the same line.
#include "host/serial_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <vector>

namespace kemu {
namespace {

using namespace std::chrono_literals;

TEST(SerialQueueTest, RunsItemsOneAtATimeInOrderOnOneThread) {
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::promise<void> done;
  {
    SerialQueue queue;
    for (int i = 0; i < 1000; ++i) {
      queue.post([&, i] {
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
      });
    }
    queue.post([&] { done.set_value(); });
    done.get_future().wait();
  }
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads.size(), 1u);
}

TEST(SerialQueueTest, TicksThatFallDueDuringALongItemMergeIntoOne) {
  std::atomic<int> ticks = 0;
  std::vector<std::string> log;
  // The timer goes on writing the log after the last item: that item hands over a copy.
  std::promise<std::vector<std::string>> done;
  SerialQueue queue;
  queue.startTimer(0ms, 5ms, [&] {
    ++ticks;
    log.push_back("tick");
  });
  std::this_thread::sleep_for(20ms);
  queue.post([&] {
    log.push_back("long");
    std::this_thread::sleep_for(200ms);
  });
  queue.post([&] {
    log.push_back("after");
    done.set_value(log);
  });
  const std::vector<std::string> seen = done.get_future().get();
  // Forty deadlines passed during the long item; at most one tick waited behind it.
  auto longAt = std::find(seen.begin(), seen.end(), "long");
  auto afterAt = std::find(seen.begin(), seen.end(), "after");
  EXPECT_LE(std::count(longAt, afterAt, "tick"), 1);
}

TEST(SerialQueueTest, AFeederWaitsWhileTheQueueHoldsItsRoomAndThenGoesOn) {
  constexpr size_t kRoom = 16;
  constexpr int kTotal = 100;
  SerialQueue queue(kRoom);
  std::promise<void> release;
  std::promise<void> blocking;
  // The running item, as a slow command: it holds the queue until released.
  queue.post([&, wait = release.get_future().share()] {
    blocking.set_value();
    wait.wait();
  });
  blocking.get_future().wait();
  std::atomic<int> posted = 0;
  std::vector<int> order;
  std::promise<void> done;
  std::thread feeder([&] {
    for (int i = 0; i < kTotal; ++i) {
      queue.postWhenRoom([&, i] {
        order.push_back(i);
        if (i == kTotal - 1) done.set_value();
      });
      ++posted;
    }
  });
  // Timer ticks and plain posts take no room.
  queue.post([] {});
  while (!queue.full() && posted < kTotal) std::this_thread::yield();
  EXPECT_TRUE(queue.full());
  EXPECT_EQ(posted, static_cast<int>(kRoom));
  release.set_value();
  done.get_future().wait();
  feeder.join();
  ASSERT_EQ(order.size(), static_cast<size_t>(kTotal));
  for (int i = 0; i < kTotal; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace kemu
