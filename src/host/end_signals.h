// SIGTERM, SIGINT and SIGHUP, the signals that end the agent early. None is handled in a signal
// handler: they stay blocked in every thread, and one thread of their own takes them with
// sigwait, so whatever runs in answer runs as ordinary code.
#pragma once

#include <functional>
#include <memory>

namespace kemu {

class EndSignals {
 public:
  // Blocks the signals in the calling thread and so in every thread it starts later. Called
  // first thing in main, before any thread exists, so that no other thread ever takes them.
  static void block();

  // Starts taking them: the first runs `onFirst(signal)` on a thread of its own, which is to end
  // the process; a second ends the process at once with status 128 + its number.
  explicit EndSignals(std::function<void(int)> onFirst);
  // A signal from now on ends the process at once; waits while `onFirst` is running.
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kemu
