// Accessibility of the simulated desktop: attribute reads and writes, actions, hit testing and
// the effects writes and actions have on applications and windows.
#include <algorithm>
#include <cmath>

#include "platform/sim/services.h"

namespace kemu::platform::sim {
namespace {

ElementNode* nodeOf(const Element& element) {
  // The desktop makes its nodes mutable; a handle only hands them out as const.
  return const_cast<ElementNode*>(dynamic_cast<const ElementNode*>(element.node()));
}

Json idOf(const ElementNode& node) {
  return node.id.empty() ? Json() : Json(node.id);
}

Json pidJson(const ElementNode& node) {
  return node.kind == NodeKind::kSystemWide ? Json() : Json(node.pid);
}

// The element columns of a "set" or "action" row.
Row elementRow(World& w, ElementNode* node) {
  if (node == nullptr) return Row{{"el", nullptr}, {"role", nullptr}, {"pid", nullptr}};
  auto role = w.roleOf(*node);
  return Row{{"el", idOf(*node)}, {"role", role ? Json(*role) : Json()}, {"pid", pidJson(*node)}};
}

// Keeps a bound integral when the scene gave it as an integer.
void setBound(Json& info, const char* key, double value) {
  auto bounds = info.find("kCGWindowBounds");
  if (bounds == info.end() || !bounds->is_object()) return;
  auto old = bounds->find(key);
  bool integral = std::floor(value) == value && std::abs(value) < 1e15;
  if (integral && (old == bounds->end() || old->is_number_integer())) {
    (*bounds)[key] = static_cast<int64_t>(value);
  } else {
    (*bounds)[key] = value;
  }
}

NodePtr hit(World& w, const NodePtr& node, Point p) {
  for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
    if (NodePtr found = hit(w, *it, p)) return found;
  }
  if (auto frame = w.frameOf(*node); frame && frame->x <= p.x && p.x < frame->x + frame->width &&
                                     frame->y <= p.y && p.y < frame->y + frame->height) {
    return node;
  }
  return nullptr;
}

// Every element of the tree that names `id` as its close button.
void windowsClosedBy(const NodePtr& node, const std::string& id, std::vector<NodePtr>& out) {
  if (AttrValue* v = node->find("AXCloseButton");
      v != nullptr && v->kind == AttrValue::Kind::kRef && v->ids.at(0) == id) {
    out.push_back(node);
  }
  for (auto& c : node->children) windowsClosedBy(c, id, out);
}

}  // namespace

AxError SimAccessibility::check(ElementNode* node) {
  if (!w_.trusted) return ax::kApiDisabled;
  if (node == nullptr) return ax::kIllegalArgument;
  if (node->kind == NodeKind::kNoProcess) return ax::kCannotComplete;
  if (!node->alive) return ax::kInvalidElement;
  return ax::kSuccess;
}

bool SimAccessibility::isProcessTrusted(bool prompt) {
  w_.enter();
  if (prompt && !w_.trusted) w_.log("trust_prompt");
  return w_.trusted;
}

Element SimAccessibility::application(Pid pid) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  if (App* a = w_.app(pid)) return Element(a->element);
  auto& none = w_.noProcess[pid];
  if (!none) {
    none = std::make_shared<ElementNode>();
    none->kind = NodeKind::kNoProcess;
    none->pid = pid;
    none->hash = w_.nextHash();
  }
  return Element(none);
}

Element SimAccessibility::systemWide() {
  return Element(w_.systemWide);
}

AxResult<AxValue> SimAccessibility::copyAttribute(const Element& element, std::string_view name) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(element);
  if (AxError e = check(node)) return {e, std::nullopt};
  return w_.read(*node, name);
}

std::vector<AxResult<AxValue>> SimAccessibility::copyAttributes(
    const Element& element, std::span<const std::string_view> names) {
  // One entry and one look at the element for the whole batch, as one request to the element's
  // process would make it: the element cannot go away between two of its attributes.
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(element);
  std::vector<AxResult<AxValue>> out;
  out.reserve(names.size());
  if (AxError e = check(node)) {
    out.assign(names.size(), AxResult<AxValue>{e, std::nullopt});
    return out;
  }
  for (std::string_view name : names) out.push_back(w_.read(*node, name));
  return out;
}

AxResult<std::vector<std::string>> SimAccessibility::copyAttributeNames(const Element& element) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(element);
  if (AxError e = check(node)) return {e, std::nullopt};
  if (node->kind == NodeKind::kSystemWide) {
    return {ax::kSuccess, std::vector<std::string>{"AXRole", "AXFocusedApplication"}};
  }
  if (node->names.error != ax::kSuccess) return {node->names.error, std::nullopt};
  if (node->names.names) return {ax::kSuccess, *node->names.names};
  std::vector<std::string> names;
  names.reserve(node->attrs.size() + 5);
  for (const auto& [key, value] : node->attrs) names.push_back(key);
  auto lacks = [&](const char* name) { return node->find(name) == nullptr; };
  if (lacks("AXChildren")) names.emplace_back("AXChildren");
  if (!node->parent.expired() && lacks("AXParent")) names.emplace_back("AXParent");
  if (node->frame && lacks("AXPosition")) names.emplace_back("AXPosition");
  if (node->frame && lacks("AXSize")) names.emplace_back("AXSize");
  if (node->kind == NodeKind::kApplication && lacks("AXWindows")) names.emplace_back("AXWindows");
  return {ax::kSuccess, std::move(names)};
}

AxResult<std::vector<std::string>> SimAccessibility::copyActionNames(const Element& element) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(element);
  if (AxError e = check(node)) return {e, std::nullopt};
  if (node->actions.error != ax::kSuccess) return {node->actions.error, std::nullopt};
  return {ax::kSuccess, node->actions.names.value_or(std::vector<std::string>{})};
}

AxError SimAccessibility::setAttribute(const Element& element, std::string_view name,
                                       const AxValue& value) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(element);
  AxError result = check(node);
  if (result == ax::kSuccess) {
    auto forced = node->results.find("set " + std::string(name));
    if (forced != node->results.end()) result = forced->second;
  }
  Row row = elementRow(w_, node);
  row["attr"] = std::string(name);
  row["value"] = w_.logValue(value);
  row["result"] = result;
  w_.log("set", row);
  if (result != ax::kSuccess) return result;

  NodePtr self = node->shared_from_this();
  if (node->kind != NodeKind::kSystemWide) {
    AttrValue stored{AttrValue::Kind::kValue, value};
    if (AttrValue* v = node->find(name); v != nullptr) {
      *v = std::move(stored);
    } else {
      node->attrs.emplace_back(std::string(name), std::move(stored));
    }
  }
  writeEffects(self, name, value);
  Trigger event;
  event.kind = Trigger::Kind::kSet;
  event.name = std::string(name);
  event.el = node->id;
  w_.fire(event);
  return result;
}

void SimAccessibility::writeEffects(const NodePtr& node, std::string_view name,
                                    const AxValue& value) {
  const bool* flag = value.as<bool>();
  if (name == "AXFocused" && flag != nullptr) w_.setFocusedElement(node, *flag);
  if (name == "AXFrontmost" && flag != nullptr && *flag && node->kind == NodeKind::kApplication) {
    if (App* a = w_.appOf(*node)) {
      w_.requestFront(*a);
      Trigger event;
      event.kind = Trigger::Kind::kActivate;
      event.pid = a->pid;
      w_.fire(event);
    }
  }
  if (!node->window) return;
  WindowPtr win = w_.window(*node->window);
  if (!win) return;
  if (name == "AXPosition") {
    if (const auto* p = value.as<Point>()) {
      setBound(win->info, "X", p->x);
      setBound(win->info, "Y", p->y);
    }
  } else if (name == "AXSize") {
    if (const auto* s = value.as<Size>()) {
      setBound(win->info, "Width", s->width);
      setBound(win->info, "Height", s->height);
    }
  } else if (name == "AXMinimized" && flag != nullptr) {
    win->minimized = *flag;
  }
}

AxError SimAccessibility::performAction(const Element& element, std::string_view action) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(element);
  AxError result = check(node);
  if (result == ax::kSuccess) {
    auto forced = node->results.find(action);
    if (forced != node->results.end()) {
      result = forced->second;
    } else {
      const auto& names = node->actions.names;
      bool listed = names && std::find(names->begin(), names->end(), action) != names->end();
      result = listed ? ax::kSuccess : ax::kActionUnsupported;
    }
  }
  Row row = elementRow(w_, node);
  row["name"] = std::string(action);
  row["result"] = result;
  w_.log("action", row);
  if (result != ax::kSuccess) return result;

  NodePtr self = node->shared_from_this();
  actionEffects(self, action);
  Trigger event;
  event.kind = Trigger::Kind::kAction;
  event.name = std::string(action);
  event.el = self->id;
  w_.fire(event);
  return result;
}

void SimAccessibility::actionEffects(const NodePtr& node, std::string_view action) {
  if (action == "AXRaise" && node->window) {
    if (WindowPtr win = w_.window(*node->window)) w_.moveWindowToFront(win);
  }
  if (action == "AXPress" && !node->id.empty()) {
    App* a = w_.appOf(*node);
    if (a == nullptr) return;
    std::vector<NodePtr> closed;
    windowsClosedBy(a->element, node->id, closed);
    for (auto& win : closed) {
      if (win->window) w_.removeWindow(*win->window);
      w_.remove(win);
    }
  }
}

AxResult<Element> SimAccessibility::elementAtPosition(const Element& application, float x,
                                                      float y) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(application);
  if (AxError e = check(node)) return {e, std::nullopt};
  NodePtr found = hit(w_, node->shared_from_this(), Point{x, y});
  if (!found) return {ax::kFailure, std::nullopt};
  return {ax::kSuccess, Element(found)};
}

AxResult<Pid> SimAccessibility::pidOf(const Element& element) {
  w_.enter();
  std::lock_guard lock(w_.mutex);
  ElementNode* node = nodeOf(element);
  if (AxError e = check(node)) return {e, std::nullopt};
  if (node->kind == NodeKind::kSystemWide) return {ax::kIllegalArgument, std::nullopt};
  return {ax::kSuccess, node->pid};
}

uint64_t SimAccessibility::hashOf(const Element& element) {
  const ElementNode* node = nodeOf(element);
  return node == nullptr ? 0 : node->hash;
}

}  // namespace kemu::platform::sim
