// The changes the agent makes that would outlive it (the output device's mute), each kept with
// the write that undoes it, so that a process ended early by a signal can still put them back.
// It has a lock of its own: the command that made a change and the thread that ends the process
// may both want to undo it, and it must be undone exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace kemu {

class Restorer {
 public:
  using Id = uint64_t;

  // Runs `change` unless the process is ending. When it reports a change (true), `undo` is kept
  // until release() or restoreAll() runs it; the id names it. Nothing when no change was made.
  std::optional<Id> apply(const std::function<bool()>& change, std::function<void()> undo);
  // Undoes the change now, unless restoreAll() has undone it already.
  void release(Id id);
  // Undoes every change still kept, and refuses every later one: the process is ending.
  void restoreAll();

 private:
  std::mutex mutex_;
  std::map<Id, std::function<void()>> undos_;
  Id next_ = 0;
  bool ending_ = false;
};

}  // namespace kemu
