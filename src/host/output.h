// Standard output: every reply and event leaves as one whole line under one lock.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json.h"

namespace kemu {

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}

  // Writes the object as one line; an object that cannot be written (an event) is dropped.
  // Write errors (a closed pipe, say) are not reported.
  void emit(const Json& object);
  // Writes a line made already (wire::replyLine); an empty one writes nothing.
  void write(const std::string& line);

  // Takes the lock for good, so the process can end without cutting a line in half; gives up
  // after `patience` when a line is stuck (a controller that stopped reading).
  void lockForExit(std::chrono::milliseconds patience) { (void)mutex_.try_lock_for(patience); }

 private:
  void writeAll(const std::string& bytes);

  int fd_;
  std::timed_mutex mutex_;
};

}  // namespace kemu
