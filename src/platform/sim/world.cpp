// The model operations of the simulated desktop: elements, applications, windows and focus.
#include "platform/sim/world.h"

#include <algorithm>

namespace kemu::platform::sim {
namespace {

uint64_t splitmix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

Rect rectOf(const Json& a) {
  return Rect{a[0].get<double>(), a[1].get<double>(), a[2].get<double>(), a[3].get<double>()};
}

World::World(bool virtualTime, const std::string& logPath,
             std::function<void(const std::string&)> logSink)
    : clock(virtualTime), effects(logPath, std::move(logSink)) {
  systemWide = std::make_shared<ElementNode>();
  systemWide->kind = NodeKind::kSystemWide;
  systemWide->hash = nextHash();
}

World::~World() {
  clock.stop();
}

uint64_t World::nextHash() {
  // A bijection of a counter: unique, and not in an order the agent could lean on.
  return splitmix(++hashes_);
}

App* World::app(Pid pid) {
  for (auto& a : apps) {
    if (a.pid == pid) return &a;
  }
  return nullptr;
}

NodePtr World::instantiate(const ElementTemplate& tmpl, Pid pid, const NodePtr& parent) {
  auto node = std::make_shared<ElementNode>();
  node->id = tmpl.id;
  node->hash = nextHash();
  node->pid = pid;
  node->attrs = tmpl.attrs;
  node->frame = tmpl.frame;
  node->parent = parent;
  node->actions = tmpl.actions;
  node->names = tmpl.names;
  node->results = tmpl.results;
  node->window = tmpl.window;
  node->children.reserve(tmpl.children.size());
  for (const auto& child : tmpl.children) node->children.push_back(instantiate(*child, pid, node));
  if (!node->id.empty()) ids[node->id] = node;
  return node;
}

NodePtr World::nodeForId(const std::string& id) {
  auto it = ids.find(id);
  if (it != ids.end()) return it->second;
  // Named in the scene but not added yet: a handle that answers like a gone element.
  auto dead = std::make_shared<ElementNode>();
  dead->id = id;
  dead->alive = false;
  dead->hash = nextHash();
  return dead;
}

WindowPtr World::window(int64_t number) {
  for (auto& w : windows) {
    if (w->number == number) return w;
  }
  return nullptr;
}

std::vector<WindowPtr> World::visibleWindows() {
  std::vector<WindowPtr> out;
  for (auto& w : windows) {
    if (w->minimized) continue;
    if (w->owner) {
      if (App* a = app(*w->owner); a != nullptr && a->hidden) continue;
    }
    out.push_back(w);
  }
  return out;
}

void World::remove(const NodePtr& node) {
  if (auto parent = node->parent.lock()) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
  }
  std::vector<ElementNode*> stack{node.get()};
  while (!stack.empty()) {
    ElementNode* n = stack.back();
    stack.pop_back();
    n->alive = false;
    for (auto& c : n->children) stack.push_back(c.get());
  }
}

void World::addElement(const NodePtr& parent, const ElementTemplate& tmpl,
                       std::optional<int64_t> index) {
  if (!parent->alive) return;
  // An id names one live element: adding it again while it is there changes nothing.
  if (!tmpl.id.empty()) {
    auto it = ids.find(tmpl.id);
    if (it != ids.end() && it->second->alive) return;
  }
  NodePtr node = instantiate(tmpl, parent->pid, parent);
  auto& children = parent->children;
  size_t at = children.size();
  if (index && *index >= 0 && static_cast<size_t>(*index) < at) at = static_cast<size_t>(*index);
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), node);
}

void World::moveWindowToFront(const WindowPtr& w) {
  auto it = std::find(windows.begin(), windows.end(), w);
  if (it == windows.end()) return;
  std::rotate(windows.begin(), it, it + 1);
}

static void syncFrontmost(World& world) {
  for (auto& a : world.apps) {
    if (AttrValue* v = a.element->find("AXFrontmost"); v != nullptr) {
      // Member by member: g++ 12 at -O3 takes a whole temporary for possibly uninitialised.
      v->kind = AttrValue::Kind::kValue;
      v->value.v = world.focus == a.pid;
      v->error = ax::kSuccess;
      v->ids.clear();
    }
  }
}

void World::comeToFront(App& a) {
  if (a.hidden) a.hidden = false;
  focus = a.pid;
  std::stable_partition(windows.begin(), windows.end(),
                        [&](const WindowPtr& w) { return w->owner == a.pid; });
  syncFrontmost(*this);
}

void World::requestFront(App& a) {
  ++a.activationRequests;
  switch (a.activation) {
    case App::Activation::kObey:
      comeToFront(a);
      break;
    case App::Activation::kIgnore:
      break;
    case App::Activation::kAfter:
      if (a.activationRequests >= a.activationAfter) comeToFront(a);
      break;
  }
}

void World::hideApp(App& a) {
  a.hidden = true;
  if (focus != a.pid) return;
  focus.reset();
  for (auto& w : visibleWindows()) {
    auto layer = w->info.find("kCGWindowLayer");
    if (layer == w->info.end() || !layer->is_number_integer() || layer->get<int64_t>() != 0) {
      continue;
    }
    if (w->owner) focus = *w->owner;
    break;
  }
  syncFrontmost(*this);
}

void World::unhideApp(App& a) {
  a.hidden = false;
}

void World::setWindow(const Window& tmpl) {
  auto w = std::make_shared<Window>(tmpl);
  w->serial = nextSerial();
  if (w->number) {
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [&](const WindowPtr& o) { return o->number == w->number; }),
                  windows.end());
  }
  windows.insert(windows.begin(), w);
  windowsByOrigin[w->serial] = w;
}

void World::removeWindow(int64_t number) {
  windows.erase(std::remove_if(windows.begin(), windows.end(),
                               [&](const WindowPtr& o) { return o->number == number; }),
                windows.end());
}

void World::setFocusedElement(const NodePtr& node, bool focused) {
  App* a = appOf(*node);
  if (a == nullptr) return;
  if (focused) {
    a->focused = node;
  } else if (a->focused.lock() == node) {
    a->focused.reset();
  }
}

void World::startClip(const ClipPtr& clip, double delay) {
  if (!clip->pid) return;
  playing.push_back(Playing{*clip->pid, t() + delay, clip});
}

AxValue World::resolve(const AttrValue& value) {
  if (value.kind == AttrValue::Kind::kRef) return AxValue{Element(nodeForId(value.ids.at(0)))};
  if (value.kind == AttrValue::Kind::kRefs) {
    AxArray items;
    for (const auto& id : value.ids) items.push_back(AxValue{Element(nodeForId(id))});
    return AxValue{std::move(items)};
  }
  return value.value;
}

AxResult<AxValue> World::read(ElementNode& node, std::string_view name) {
  using Kind = AttrValue::Kind;
  if (node.kind == NodeKind::kSystemWide) {
    if (name == "AXRole") return {ax::kSuccess, AxValue{std::string("AXSystemWide")}};
    if (name == "AXFocusedApplication") {
      App* a = focus ? app(*focus) : nullptr;
      if (a == nullptr) return {ax::kNoValue, std::nullopt};
      return {ax::kSuccess, AxValue{Element(a->element)}};
    }
    return {ax::kAttributeUnsupported, std::nullopt};
  }
  if (name == "AXFocused") {
    // Focus is one per application: whatever took it last is the only focused element.
    if (App* a = appOf(node); a != nullptr) {
      auto focused = a->focused.lock();
      if (focused && focused->alive && focused.get() != &node) {
        return {ax::kSuccess, AxValue{false}};
      }
    }
  }
  if (AttrValue* v = node.find(name); v != nullptr) {
    switch (v->kind) {
      case Kind::kNull:
        return {ax::kSuccess, std::nullopt};
      case Kind::kError:
        return {v->error, std::nullopt};
      default:
        return {ax::kSuccess, resolve(*v)};
    }
  }
  if (name == "AXChildren") {
    AxArray items;
    items.reserve(node.children.size());
    for (auto& c : node.children) items.push_back(AxValue{Element(c)});
    return {ax::kSuccess, AxValue{std::move(items)}};
  }
  if (name == "AXParent") {
    if (auto p = node.parent.lock()) return {ax::kSuccess, AxValue{Element(p)}};
  }
  if (node.frame) {
    if (name == "AXPosition") return {ax::kSuccess, AxValue{Point{node.frame->x, node.frame->y}}};
    if (name == "AXSize") {
      return {ax::kSuccess, AxValue{Size{node.frame->width, node.frame->height}}};
    }
  }
  if (node.kind == NodeKind::kApplication) {
    if (name == "AXWindows") {
      AxArray items;
      for (auto& c : node.children) {
        if (roleOf(*c) == "AXWindow") items.push_back(AxValue{Element(c)});
      }
      return {ax::kSuccess, AxValue{std::move(items)}};
    }
    if (name == "AXFrontmost") return {ax::kSuccess, AxValue{focus == node.pid}};
  }
  return {ax::kAttributeUnsupported, std::nullopt};
}

std::optional<std::string> World::roleOf(ElementNode& node) {
  auto r = read(node, "AXRole");
  if (!r.ok() || !r.value) return std::nullopt;
  if (const auto* s = r.value->as<std::string>()) return *s;
  return std::nullopt;
}

std::optional<Rect> World::frameOf(ElementNode& node) {
  auto pos = read(node, "AXPosition");
  auto size = read(node, "AXSize");
  if (!pos.ok() || !size.ok() || !pos.value || !size.value) return std::nullopt;
  const auto* p = pos.value->as<Point>();
  const auto* s = size.value->as<Size>();
  if (p == nullptr || s == nullptr) return std::nullopt;
  return Rect{p->x, p->y, s->width, s->height};
}

Json World::logValue(const AxValue& value) {
  return std::visit(
      [&](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Point>) {
          return Json{{"point", {v.x, v.y}}};
        } else if constexpr (std::is_same_v<T, Size>) {
          return Json{{"size", {v.width, v.height}}};
        } else if constexpr (std::is_same_v<T, Element>) {
          const auto* node = dynamic_cast<const ElementNode*>(v.node());
          if (node == nullptr || node->id.empty()) return Json{{"ref", nullptr}};
          return Json{{"ref", node->id}};
        } else if constexpr (std::is_same_v<T, AxArray>) {
          Json items = Json::array();
          for (const auto& item : v) items.push_back(logValue(item));
          return items;
        } else if constexpr (std::is_same_v<T, Url>) {
          return Json{{"url", v.text}};
        } else {
          return Json(v);
        }
      },
      value.v);
}

}  // namespace kemu::platform::sim
