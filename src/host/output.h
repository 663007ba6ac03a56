// Standard output: every reply and event leaves as one whole line under one lock.
#pragma once

#include <sys/uio.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/wire.h"
#include "platform/json.h"

namespace kemu {

class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}

  // Writes the object as one line; an object that cannot be written (an event) is dropped.
  // Write errors (a closed pipe, say) are not reported.
  void emit(const Json& object);
  // Writes the line that answers a request (wire::writeReplyLine): the reply is written from
  // where it lies, its long strings without a copy.
  void reply(Json reply, const Json* id, const std::optional<std::string>& rawId = {});

  // Takes the lock for good, so the process can end without cutting a line in half; gives up
  // after `patience` when a line is stuck (a controller that stopped reading).
  void lockForExit(std::chrono::milliseconds patience) { (void)mutex_.try_lock_for(patience); }

 private:
  void writeAll(wire::Line& line);

  int fd_;
  std::timed_mutex mutex_;
  // Guarded by mutex_, and kept from line to line with their buffers.
  wire::Line line_;
  std::vector<struct iovec> pieces_;
};

}  // namespace kemu
