// One handle node per accessibility element. AX hands back a fresh reference for every copy of
// an element, and handles compare by node, so references that are CFEqual must share one node.
#pragma once

#include <ApplicationServices/ApplicationServices.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/accessibility.h"

namespace kemu::platform::macos {

// What a macOS handle holds: one reference to the element, released with the last handle, and
// the element's CFHash, which is also its handle hash.
class AxNode final : public Element::Node {
 public:
  AxNode(AXUIElementRef ref, CFHashCode hash) : ref_(ref), hash_(hash) {}
  ~AxNode() override { CFRelease(ref_); }
  AxNode(const AxNode&) = delete;
  AxNode& operator=(const AxNode&) = delete;

  AXUIElementRef ref() const { return ref_; }
  CFHashCode hash() const { return hash_; }

 private:
  AXUIElementRef ref_;
  CFHashCode hash_;
};

// The live nodes by CFHash, each confirmed with CFEqual. Nodes are held weakly, so the table never
// keeps an element alive; entries whose node has gone are dropped when their hash is looked up
// and in a sweep whenever the table has doubled since the last one.
class ElementTable {
 public:
  // The process's table, which every handle the backend makes goes through. Never destroyed:
  // handles may outlive static destruction.
  static ElementTable& shared();

  // Takes over `owned` (+1, not null). When a live node holds an equal element, `owned` is
  // released and that node's handle returned; otherwise a new node keeps `owned`, and
  // `messagingTimeout` (seconds; 0 keeps the default) is set on it.
  Element adopt(AXUIElementRef owned, float messagingTimeout);
  // Entries held, including those whose node has gone but that no sweep has reached yet.
  size_t size() const;

 private:
  static constexpr size_t kFirstSweep = 64;

  void sweep();  // with mutex_ held

  mutable std::mutex mutex_;
  std::unordered_multimap<CFHashCode, std::weak_ptr<const AxNode>> nodes_;
  size_t sweepAt_ = kFirstSweep;
};

}  // namespace kemu::platform::macos
