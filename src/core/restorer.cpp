#include "core/restorer.h"

#include <utility>

namespace kemu {

// The undo runs under the lock on purpose: a change half made or half undone is never seen by the
// other thread.
std::optional<Restorer::Id> Restorer::apply(const std::function<bool()>& change,
                                            std::function<void()> undo) {
  std::lock_guard lock(mutex_);
  if (ending_ || !change()) return std::nullopt;
  Id id = next_++;
  undos_.emplace(id, std::move(undo));
  return id;
}

void Restorer::release(Id id) {
  std::lock_guard lock(mutex_);
  auto found = undos_.find(id);
  if (found == undos_.end()) return;
  std::function<void()> undo = std::move(found->second);
  undos_.erase(found);
  undo();
}

void Restorer::restoreAll() {
  std::lock_guard lock(mutex_);
  ending_ = true;
  // Newest first, as nested changes unwind.
  for (auto it = undos_.rbegin(); it != undos_.rend(); ++it) {
    try {
      it->second();
    } catch (...) {
      // One undo that fails must not keep the others from running.
    }
  }
  undos_.clear();
}

}  // namespace kemu
