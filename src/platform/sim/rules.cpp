// Rules and the timeline: matching what happened against the triggers, and the ops they run.
#include <algorithm>

#include "platform/sim/world.h"

namespace kemu::platform::sim {
namespace {

bool matches(const Trigger& rule, const Trigger& event) {
  if (rule.kind != event.kind) return false;
  switch (rule.kind) {
    case Trigger::Kind::kAction:
    case Trigger::Kind::kSet:
      return rule.name == event.name && (!rule.el || rule.el == event.el);
    case Trigger::Kind::kKey:
      if (rule.code != event.code) return false;
      if (rule.toPid) return event.toPid == rule.toPid;
      if (rule.toHid) return event.toHid;
      return true;
    case Trigger::Kind::kClick:
      return rule.rect.contains(Point{event.rect.x, event.rect.y});
    case Trigger::Kind::kOpen:
    case Trigger::Kind::kActivate:
      return rule.pid == event.pid;
  }
  return false;
}

}  // namespace

bool World::holds(const Condition& condition) {
  NodePtr node = nodeForId(condition.el);
  if (!node->alive) return false;
  for (const auto& [name, expected] : condition.expected) {
    auto r = read(*node, name);
    if (!r.ok()) return false;
    Json actual = r.value ? logValue(*r.value) : Json();
    if (actual != expected) return false;
  }
  return true;
}

void World::fire(const Trigger& event) {
  for (size_t i = 0; i < rules.size(); ++i) {
    Rule& rule = rules[i];
    if (rule.once && rule.fired) continue;
    if (!matches(rule.on, event)) continue;
    if (rule.on.condition && !holds(*rule.on.condition)) continue;
    rule.fired = true;
    applyOps(rule.ops);
  }
}

void World::applyOps(const std::vector<Op>& ops) {
  double now = t();
  for (const Op& op : ops) {
    if (op.after > 0) {
      clock.schedule(now + op.after, [this, op] {
        std::lock_guard lock(mutex);
        applyOp(op);
      });
    } else {
      applyOp(op);
    }
  }
}

void World::scheduleTimeline() {
  for (size_t i = 0; i < timeline.size(); ++i) {
    clock.schedule(timeline[i].t, [this, i] {
      std::lock_guard lock(mutex);
      applyOps(timeline[i].ops);
    });
  }
}

void World::applyOp(const Op& op) {
  switch (op.kind) {
    case Op::Kind::kAdd:
      addElement(nodeForId(op.el), *op.element, op.index);
      break;
    case Op::Kind::kRemove: {
      NodePtr node = nodeForId(op.el);
      if (node->alive) remove(node);
      break;
    }
    case Op::Kind::kAttr: {
      NodePtr node = nodeForId(op.el);
      if (!node->alive) break;
      if (AttrValue* v = node->find(op.name); v != nullptr) {
        *v = op.value;
      } else {
        node->attrs.emplace_back(op.name, op.value);
      }
      if (op.name == "AXFocused" && op.value.kind == AttrValue::Kind::kValue) {
        if (const bool* b = op.value.value.as<bool>()) setFocusedElement(node, *b);
      }
      break;
    }
    case Op::Kind::kWindow:
      setWindow(*op.window);
      break;
    case Op::Kind::kWindowRemove:
      removeWindow(op.number);
      break;
    case Op::Kind::kFront:
      if (App* a = app(op.pid)) comeToFront(*a);
      break;
    case Op::Kind::kHide:
      if (App* a = app(op.pid)) hideApp(*a);
      break;
    case Op::Kind::kPlay:
      startClip(op.clip, op.clip->delay);
      break;
    case Op::Kind::kPasteboard: {
      // The change count goes on from where it was unless the op sets its own.
      int64_t count = pasteboard.count;
      pasteboard = *op.pasteboard;
      if (!pasteboard.countGiven) pasteboard.count = count + 1;
      break;
    }
    case Op::Kind::kLog:
      log("note", Row{{"text", op.text}});
      break;
  }
}

}  // namespace kemu::platform::sim
