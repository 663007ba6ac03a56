#include "ax/dump.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "apps/lookup.h"
#include "ax/paths.h"
#include "core/elements.h"
#include "core/json_text.h"
#include "core/reply.h"
#include "core/request.h"
#include "core/unicode.h"

namespace kemu::ax {
namespace {

using platform::AxArray;
using platform::Point;
using platform::Size;
using platform::Url;

// A node is expanded only while the counter is at or below this, so a dump ends a little above
// 20000 nodes at most by the width of the last expanded node.
constexpr int64_t kNodeCap = 19999;
constexpr int64_t kDefaultDepth = 60;
constexpr size_t kTreeValueCut = 4000;
constexpr size_t kChainValueCut = 200;
constexpr size_t kAttrsCut = 300;
constexpr size_t kChainLength = 30;

Json frameJson(const Rect& f) {
  return Json::array({f.x, f.y, f.width, f.height});
}

// A node's attributes, read in one batch; the children come last so that a node that is not
// expanded leaves them out.
enum NodeAttribute {
  kRole,
  kSubrole,
  kTitle,
  kDescription,
  kValue,
  kHelp,
  kPosition,
  kSize,
  kFocused,
  kNodeChildren
};
constexpr std::string_view kNodeAttributes[] = {
    "AXRole", "AXSubrole",  "AXTitle", "AXDescription", "AXValue",
    "AXHelp", "AXPosition", "AXSize",  "AXFocused",     "AXChildren"};

// A node object is written as its text, in the library's order of keys: "a" and "c" sort before
// the node's other members, so its text is split around its children. The node's own text is
// ready before its children are read, as the reads go in the order of a recursive walk.
using TreeSink = json_text::FragmentWriter;
using TailSink = json_text::AppendSink<std::string>;

template <json_text::Sink S>
void key(S& out, bool& afterMember, std::string_view name) {
  if (afterMember) out.put(',');
  afterMember = true;
  out.put('"');
  out.put(name.data(), name.size());
  out.put("\":", 2);
}

const std::string* stringOf(const std::optional<AxValue>& value) {
  return value ? value->as<std::string>() : nullptr;
}

// '{' and the actions, without "AXShowMenu" and "AXScrollToVisible"; whether any was left.
bool nodeHead(Context& ctx, const Element& element, TreeSink& out) {
  out.put('{');
  auto actions = ctx.os.ax.copyActionNames(element);
  if (!actions.ok() || !actions.value) return false;
  bool any = false;
  for (const std::string& name : *actions.value) {
    if (name == "AXShowMenu" || name == "AXScrollToVisible") continue;
    if (any) {
      out.put(',');
    } else {
      out.put("\"a\":[", 5);
    }
    any = true;
    json_text::string(out, name);
  }
  if (any) out.put(']');
  return any;
}

// Every member after "c", and the closing brace.
template <json_text::Sink S>
void nodeTail(S& out, bool afterMember, const std::vector<int64_t>& path,
              const std::vector<std::optional<AxValue>>& values) {
  auto text = [&](std::string_view name, NodeAttribute attribute) {
    const std::string* value = stringOf(values[attribute]);
    if (value == nullptr || value->empty()) return;
    key(out, afterMember, name);
    json_text::string(out, *value);
  };
  text("d", kDescription);
  if (auto f = frameOf(values[kPosition], values[kSize])) {
    key(out, afterMember, "f");
    out.put('[');
    json_text::number(out, roundTenth(f->x));
    out.put(',');
    json_text::number(out, roundTenth(f->y));
    out.put(',');
    json_text::number(out, roundTenth(f->width));
    out.put(',');
    json_text::number(out, roundTenth(f->height));
    out.put(']');
  }
  if (const auto& focused = values[kFocused]) {
    if (const bool* b = focused->as<bool>(); b && *b) {
      key(out, afterMember, "focus");
      out.put("true", 4);
    }
  }
  text("h", kHelp);
  key(out, afterMember, "p");
  out.put('[');
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out.put(',');
    json_text::integer(out, path[i]);
  }
  out.put(']');
  key(out, afterMember, "r");
  const std::string* role = stringOf(values[kRole]);
  json_text::string(out, role != nullptr ? std::string_view(*role) : std::string_view());
  text("s", kSubrole);
  text("t", kTitle);
  if (const auto& value = values[kValue]) {
    if (const std::string* s = value->as<std::string>(); s && !s->empty()) {
      key(out, afterMember, "v");
      json_text::string(out, unicode::firstCharacters(*s, kTreeValueCut));
    } else if (const int64_t* i = value->as<int64_t>()) {
      key(out, afterMember, "v");
      json_text::integer(out, *i);
    } else if (const double* d = value->as<double>()) {
      key(out, afterMember, "v");
      json_text::number(out, *d);
    } else if (const bool* b = value->as<bool>()) {
      // The platform hands checkbox states over as numbers; a true boolean reads the same way.
      key(out, afterMember, "v");
      out.put(*b ? '1' : '0');
    }
  }
  out.put('}');
}

// A chain entry's attributes and the parent the chain goes on with, in one batch.
enum ChainAttribute {
  kChainRole,
  kChainTitle,
  kChainDescription,
  kChainValue,
  kChainPosition,
  kChainSize,
  kChainChildren,
  kChainParent
};
constexpr std::string_view kChainAttributes[] = {"AXRole",     "AXTitle",    "AXDescription",
                                                 "AXValue",    "AXPosition", "AXSize",
                                                 "AXChildren", "AXParent"};

Json chainEntry(Context& ctx, const Element& element, std::vector<std::optional<AxValue>>& values) {
  Json entry = Json::object();
  entry["r"] = textOf(values[kChainRole]);
  entry["t"] = textOf(values[kChainTitle]);
  entry["d"] = textOf(values[kChainDescription]);
  const auto& value = values[kChainValue];
  const std::string* text = value ? value->as<std::string>() : nullptr;
  entry["v"] = text ? unicode::firstCharacters(*text, kChainValueCut) : "";
  auto f = frameOf(values[kChainPosition], values[kChainSize]);
  entry["f"] = f ? frameJson(*f) : Json::array();
  entry["n"] = elementsOf(std::move(values[kChainChildren])).size();
  auto names = ctx.os.ax.copyAttributeNames(element);
  entry["attrs"] = names.ok() && names.value ? Json(*names.value) : Json::array();
  return entry;
}

// The hit test takes 32-bit floats; a coordinate beyond their range becomes an infinity, as the
// hardware conversion would make it, without the undefined cast.
float toFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

void appendNumber(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "nan";
  } else if (std::isinf(value)) {
    out += value > 0 ? "inf" : "-inf";
  } else {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
  }
}

// One line per value: a string as itself (quoted as a JSON string inside arrays), an integer in
// decimal, a floating number as its shortest exact decimal, true/false, "x:1 y:2" for points,
// "w:3 h:4" for sizes, "<AXUIElement 0x<hash> pid <pid>>" for elements, a URL as its text and
// "[a, b]" for arrays.
void describeInto(platform::Accessibility& ax, const AxValue& value, bool nested,
                  std::string& out) {
  if (const std::string* text = value.as<std::string>()) {
    // Inside an array a string is quoted, so that its commas and brackets stay its own.
    out += nested ? Json(*text).dump(-1, ' ', false, Json::error_handler_t::replace) : *text;
  } else if (const int64_t* i = value.as<int64_t>()) {
    out += std::to_string(*i);
  } else if (const double* d = value.as<double>()) {
    appendNumber(out, *d);
  } else if (const bool* b = value.as<bool>()) {
    out += *b ? "true" : "false";
  } else if (const Point* p = value.as<Point>()) {
    out += "x:";
    appendNumber(out, p->x);
    out += " y:";
    appendNumber(out, p->y);
  } else if (const Size* s = value.as<Size>()) {
    out += "w:";
    appendNumber(out, s->width);
    out += " h:";
    appendNumber(out, s->height);
  } else if (const Element* e = value.as<Element>()) {
    char hash[24];
    auto end = std::to_chars(hash, hash + sizeof hash, ax.hashOf(*e), 16).ptr;
    out += "<AXUIElement 0x";
    out.append(hash, end);
    if (auto pid = ax.pidOf(*e); pid.ok() && pid.value) {
      out += " pid ";
      out += std::to_string(*pid.value);
    }
    out += '>';
  } else if (const AxArray* items = value.as<AxArray>()) {
    out += '[';
    // Each item adds at least one character, so items past the cut can never show.
    size_t shown = std::min(items->size(), kAttrsCut + 1);
    for (size_t i = 0; i < shown; ++i) {
      if (i > 0) out += ", ";
      describeInto(ax, (*items)[i], true, out);
    }
    out += ']';
  } else if (const Url* url = value.as<Url>()) {
    out += url->text;
  }
}

}  // namespace

double roundTenth(double value) {
  // The product is taken in binary floating point and rounded as it stands. Decimal inputs
  // with two places land exactly on their half (99.95 × 10 is 999.5, -0.25 × 10 is -2.5), so
  // the halves a frame means are the halves rounded; std::round takes them away from zero.
  return std::round(value * 10) / 10;
}

std::string describe(platform::Accessibility& ax, const AxValue& value) {
  std::string out;
  describeInto(ax, value, false, out);
  return out;
}

Json dump(Context& ctx, const Element& element, int64_t depth, const std::vector<int64_t>& path,
          int64_t& nodes) {
  // Depth-first with an explicit stack: a depth far past 60 over a deep tree must not run out of
  // call stack. Each node is finished (attributes, then its children in order) exactly as a
  // recursive walk would, so the counter and the reads keep their order.
  struct Open {
    std::vector<Element> kids;
    size_t next = 0;
    int64_t depth = 0;
    std::string tail;  // the node's text after its children
  };
  std::vector<Open> stack;
  std::vector<int64_t> at = path;  // the path of the node being produced
  TreeSink out;
  auto produce = [&](const Element& e, int64_t d) {
    ++nodes;
    // Whether the node is expanded is known before it is read, so the children join its batch
    // only when they are wanted.
    bool expand = d > 0 && nodes <= kNodeCap;
    std::span<const std::string_view> names(kNodeAttributes);
    auto values = attrs(ctx, e, expand ? names : names.first(kNodeChildren));
    bool afterMember = nodeHead(ctx, e, out);
    std::vector<Element> kids;
    if (expand) kids = elementsOf(std::move(values[kNodeChildren]));
    if (kids.empty()) {
      nodeTail(out, afterMember, at, values);
      return false;
    }
    if (afterMember) out.put(',');
    out.put("\"c\":[", 5);
    Open open{std::move(kids), 0, d - 1, {}};
    TailSink tail{open.tail};
    nodeTail(tail, true, at, values);
    stack.push_back(std::move(open));
    return true;
  };

  produce(element, depth);
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next == top.kids.size()) {
      out.put(']');
      out.put(top.tail.data(), top.tail.size());
      stack.pop_back();
      // Every open node but the root added its index to the path.
      if (!stack.empty()) at.pop_back();
      continue;
    }
    size_t i = top.next++;
    if (i > 0) out.put(',');
    // Copies: producing the child may grow the stack and move `top`.
    Element kid = std::move(top.kids[i]);
    int64_t childDepth = top.depth;
    at.push_back(static_cast<int64_t>(i));
    if (!produce(kid, childDepth)) at.pop_back();
  }
  return out.finish();
}

Json cmdTree(Context& ctx, const Json& request) {
  auto app = apps::target(ctx, request);
  if (!app) return failure("wechat_closed");
  int64_t depth = request::integer(request, "depth").value_or(kDefaultDepth);
  Element root = ctx.os.ax.application(app->pid);
  // Chromium- and Electron-based applications build their tree only once asked to.
  ctx.os.ax.setAttribute(root, "AXManualAccessibility", AxValue{true});
  ctx.os.ax.setAttribute(root, "AXEnhancedUserInterface", AxValue{true});
  int64_t nodes = 0;
  Json tree = dump(ctx, root, depth, {}, nodes);
  return {{"ok", true}, {"pid", app->pid}, {"nodes", nodes}, {"tree", std::move(tree)}};
}

Json cmdAt(Context& ctx, const Json& request) {
  auto app = apps::target(ctx, request);
  if (!app) return failure("wechat_closed");
  double x = request::number(request, "x").value_or(0);
  double y = request::number(request, "y").value_or(0);
  Element root = ctx.os.ax.application(app->pid);
  auto hit = ctx.os.ax.elementAtPosition(root, toFloat(x), toFloat(y));
  Json chain = Json::array();
  if (hit.ok() && hit.value && *hit.value) {
    Element current = *hit.value;
    // The length cap also ends a parent chain that loops.
    while (chain.size() < kChainLength) {
      auto values = attrs(ctx, current, kChainAttributes);
      chain.push_back(chainEntry(ctx, current, values));
      const auto& parent = values[kChainParent];
      const Element* up = parent ? parent->as<Element>() : nullptr;
      if (up == nullptr || !*up) break;
      current = *up;
    }
  }
  return {
      {"ok", hit.error == platform::ax::kSuccess}, {"ax", hit.error}, {"chain", std::move(chain)}};
}

Json cmdAttrs(Context& ctx, const Json& request) {
  auto path = requestPath(request);
  std::optional<Element> target = path ? element(ctx, *path, request) : std::nullopt;
  if (!target) return failure("no element");
  Json attrs = Json::object();
  auto names = ctx.os.ax.copyAttributeNames(*target);
  if (names.ok() && names.value) {
    const std::vector<std::string>& list = *names.value;
    std::vector<std::string_view> asked(list.begin(), list.end());
    auto values = ax::attrs(ctx, *target, asked);
    for (size_t i = 0; i < list.size(); ++i) {
      if (values[i]) {
        attrs[list[i]] = unicode::firstCharacters(describe(ctx.os.ax, *values[i]), kAttrsCut);
      }
    }
  }
  return {{"ok", true}, {"attrs", std::move(attrs)}};
}

}  // namespace kemu::ax
