// The table that gives every accessibility element one handle node.
#include "platform/macos/glue/element_table.h"

#include <algorithm>

namespace kemu::platform::macos {

ElementTable& ElementTable::shared() {
  static auto* table = new ElementTable;
  return *table;
}

Element ElementTable::adopt(AXUIElementRef owned, float messagingTimeout) {
  const CFHashCode hash = CFHash(owned);
  std::shared_ptr<const AxNode> node;
  {
    std::lock_guard lock(mutex_);
    auto [it, end] = nodes_.equal_range(hash);
    while (it != end) {
      // A node that is still alive still holds its reference, so CFEqual only ever sees live ones.
      std::shared_ptr<const AxNode> known = it->second.lock();
      if (!known) {
        it = nodes_.erase(it);
        continue;
      }
      if (CFEqual(known->ref(), owned)) {
        node = std::move(known);
        break;
      }
      ++it;
    }
    if (!node) {
      if (nodes_.size() >= sweepAt_) sweep();
      if (messagingTimeout > 0) AXUIElementSetMessagingTimeout(owned, messagingTimeout);
      auto made = std::make_shared<const AxNode>(owned, hash);
      nodes_.emplace(hash, made);
      return Element(std::move(made));
    }
  }
  CFRelease(owned);
  return Element(std::move(node));
}

size_t ElementTable::size() const {
  std::lock_guard lock(mutex_);
  return nodes_.size();
}

void ElementTable::sweep() {
  std::erase_if(nodes_, [](const auto& entry) { return entry.second.expired(); });
  // Sweeping again only once the table has doubled keeps the cost per adoption constant.
  sweepAt_ = std::max(kFirstSweep, 2 * nodes_.size());
}

}  // namespace kemu::platform::macos
