// Loading a scene: every documented key is checked for its type, ids for uniqueness, every id
// named for an element that has it, media files for decoding and unknown keys for slips of known
// ones, so that a scene with a fault stops the agent before it reads a request.
#include "platform/sim/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "platform/sim/chat_render.h"

namespace kemu::platform::sim {
namespace {

struct SceneError {
  std::string path;
  std::string problem;
};

std::string join(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}
std::string at(const std::string& path, size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

// Loading, copying and walking a scene all recurse into its nesting; no desktop is nested deeper
// than this, and a deeper file would only run the stack out.
constexpr size_t kMaxNesting = 2500;

// The key path of the first value nested deeper than kMaxNesting, found without recursion.
std::optional<std::string> tooDeep(const SceneJson& scene) {
  struct Level {
    SceneJson::const_iterator it, end;
    bool object;
    size_t index;
    std::string path;
  };
  std::vector<Level> open;
  if (scene.is_structured()) open.push_back({scene.begin(), scene.end(), scene.is_object(), 0, ""});
  while (!open.empty()) {
    Level& top = open.back();
    if (top.it == top.end) {
      open.pop_back();
      continue;
    }
    const SceneJson& child = *top.it;
    std::string path = top.object ? join(top.path, top.it.key()) : at(top.path, top.index);
    ++top.it;
    ++top.index;
    if (!child.is_structured() || child.empty()) continue;
    if (open.size() >= kMaxNesting) return path;
    open.push_back({child.begin(), child.end(), child.is_object(), 0, std::move(path)});
  }
  return std::nullopt;
}

Json plain(const SceneJson& v) {
  switch (v.type()) {
    case SceneJson::value_t::object: {
      Json o = Json::object();
      for (auto& [k, x] : v.items()) o[k] = plain(x);
      return o;
    }
    case SceneJson::value_t::array: {
      Json a = Json::array();
      for (auto& x : v) a.push_back(plain(x));
      return a;
    }
    case SceneJson::value_t::string:
      return v.get<std::string>();
    case SceneJson::value_t::boolean:
      return v.get<bool>();
    case SceneJson::value_t::number_integer:
      return v.get<int64_t>();
    case SceneJson::value_t::number_unsigned:
      return v.get<uint64_t>();
    case SceneJson::value_t::number_float:
      return v.get<double>();
    default:
      return nullptr;
  }
}

std::optional<std::vector<uint8_t>> base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    int v = value(text[i]);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
    }
  }
  for (; i < text.size(); ++i) {
    if (text[i] != '=') return std::nullopt;
  }
  return out;
}

// The keys the format gives each kind of object. Other keys are ignored, except one that looks
// like a slip of a key of its place: that one stops the load, so a misspelt key is not silently
// left at its default.
using Keys = std::span<const std::string_view>;
constexpr std::string_view kTopKeys[] = {
    "os",   "trusted", "screen",    "screens",    "pointer", "idle",     "focus",
    "apps", "windows", "shareable", "pasteboard", "audio",   "timeline", "rules"};
constexpr std::string_view kScreenKeys[] = {"granted", "ask"};
constexpr std::string_view kScreensKeys[] = {"frame", "scale"};
constexpr std::string_view kShareableKeys[] = {"deliver", "error", "delay"};
constexpr std::string_view kAppKeys[] = {"pid", "bundle",     "name",       "policy", "hidden",
                                         "url", "activation", "open_delay", "ax",     "shareable"};
constexpr std::string_view kActivationKeys[] = {"after"};
constexpr std::string_view kElementKeys[] = {"id",    "frame",   "children", "actions",
                                             "names", "results", "window"};
// Every key of a real window-list dictionary, so that none of them passes for a slip.
constexpr std::string_view kWindowKeys[] = {"image",
                                            "shareable",
                                            "capture_delay",
                                            "ocr",
                                            "kCGWindowNumber",
                                            "kCGWindowStoreType",
                                            "kCGWindowLayer",
                                            "kCGWindowBounds",
                                            "kCGWindowSharingState",
                                            "kCGWindowAlpha",
                                            "kCGWindowOwnerPID",
                                            "kCGWindowMemoryUsage",
                                            "kCGWindowWorkspace",
                                            "kCGWindowOwnerName",
                                            "kCGWindowName",
                                            "kCGWindowIsOnscreen",
                                            "kCGWindowBackingLocationVideoMemory"};
constexpr std::string_view kImageKeys[] = {"fill", "render"};
constexpr std::string_view kOcrLineKeys[] = {"t", "c", "b"};
constexpr std::string_view kPasteboardKeys[] = {"count", "types", "text", "files", "data", "write"};
constexpr std::string_view kAudioKeys[] = {"mute",        "noise",       "add_error",
                                           "start_error", "setup_delay", "clips"};
constexpr std::string_view kClipKeys[] = {"rect", "pid", "delay", "tone", "wav"};
constexpr std::string_view kToneKeys[] = {"hz", "amp", "seconds"};
constexpr std::string_view kTimelineKeys[] = {"t", "do"};
constexpr std::string_view kRuleKeys[] = {"on", "do", "once"};
constexpr std::string_view kTriggerKeys[] = {"action", "set",      "key", "to", "click",
                                             "open",   "activate", "el",  "if"};
constexpr std::string_view kConditionKeys[] = {"el"};
// Each op's keys, and all of them for an op whose kind is missing.
constexpr std::string_view kAddKeys[] = {"op", "after", "parent", "el", "index"};
constexpr std::string_view kRemoveKeys[] = {"op", "after", "el"};
constexpr std::string_view kAttrKeys[] = {"op", "after", "el", "name", "value"};
constexpr std::string_view kSetKeys[] = {"op", "after", "set"};
constexpr std::string_view kWindowRemoveKeys[] = {"op", "after", "number"};
constexpr std::string_view kPidKeys[] = {"op", "after", "pid"};
constexpr std::string_view kPlayKeys[] = {"op", "after", "clip"};
constexpr std::string_view kLogKeys[] = {"op", "after", "text"};
constexpr std::string_view kOpKeys[] = {"op",    "after", "parent", "el",  "index", "name",
                                        "value", "set",   "number", "pid", "clip",  "text"};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Levenshtein distance.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known key that `key` most likely misspells: the same but for case, or within one edit of
// a key of up to four characters, two of a longer one. A one-letter key is matched by case
// only, since one edit turns any letter into any other.
std::optional<std::string_view> misspelt(std::string_view key, Keys known) {
  const std::string folded = lower(key);
  std::optional<std::string_view> best;
  size_t bestDistance = SIZE_MAX;
  for (std::string_view name : known) {
    const size_t limit = name.size() == 1 ? 0 : name.size() <= 4 ? 1 : 2;
    const size_t gap =
        folded.size() > name.size() ? folded.size() - name.size() : name.size() - folded.size();
    if (gap > limit) continue;
    const size_t d = editDistance(folded, lower(name));
    if (d <= limit && d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  return best;
}

bool isAttribute(std::string_view key) {
  return key.size() >= 2 && key[0] == 'A' && key[1] == 'X';
}

std::optional<std::vector<uint8_t>> readBytes(const std::string& path) {
  // Only a plain file: a folder reads as nothing and a device or a pipe may never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

class Loader {
 public:
  Loader(World& world, Imaging& imaging) : w_(world), imaging_(imaging) {}

  void load(const SceneJson& s) {
    if (!s.is_object()) fail("", "expected an object");
    keys(s, "", kTopKeys);
    if (auto* v = member(s, "os", "")) w_.os = str(*v, "os");
    if (auto* v = member(s, "trusted", "")) w_.trusted = boolean(*v, "trusted");
    if (auto* v = member(s, "screen", "")) {
      object(*v, "screen");
      keys(*v, "screen", kScreenKeys);
      if (auto* g = member(*v, "granted", "screen"))
        w_.screen.granted = boolean(*g, "screen.granted");
      if (auto* a = member(*v, "ask", "screen")) w_.screen.ask = boolean(*a, "screen.ask");
    }
    if (auto* v = member(s, "screens", "")) {
      array(*v, "screens");
      w_.screens.clear();
      for (size_t i = 0; i < v->size(); ++i) {
        std::string p = at("screens", i);
        const SceneJson& e = (*v)[i];
        object(e, p);
        keys(e, p, kScreensKeys);
        Screen screen{{0, 0, 1440, 900}, 2.0};
        if (auto* f = member(e, "frame", p)) screen.frame = rect(*f, join(p, "frame"));
        if (auto* sc = member(e, "scale", p)) screen.scale = number(*sc, join(p, "scale"));
        w_.screens.push_back(screen);
      }
    }
    if (auto* v = member(s, "pointer", "")) {
      auto xy = numbers(*v, "pointer", 2);
      w_.pointer = Point{xy[0], xy[1]};
    }
    if (auto* v = member(s, "idle", "")) w_.idleAtStart = number(*v, "idle");
    if (auto* v = member(s, "focus", "")) {
      if (!v->is_null()) w_.focus = pid(*v, "focus");
    }
    if (auto* v = member(s, "shareable", "")) {
      object(*v, "shareable");
      keys(*v, "shareable", kShareableKeys);
      if (auto* d = member(*v, "deliver", "shareable")) {
        w_.shareable.deliver = boolean(*d, "shareable.deliver");
      }
      if (auto* e = member(*v, "error", "shareable")) {
        w_.shareable.error = optionalString(*e, "shareable.error");
      }
      if (auto* d = member(*v, "delay", "shareable")) {
        w_.shareable.delay = optionalNumber(*d, "shareable.delay");
      }
    }
    if (auto* v = member(s, "apps", "")) {
      array(*v, "apps");
      for (size_t i = 0; i < v->size(); ++i) loadApp((*v)[i], at("apps", i));
    }
    if (auto* v = member(s, "windows", "")) {
      array(*v, "windows");
      std::set<int64_t> numbers;
      for (size_t i = 0; i < v->size(); ++i) {
        std::string p = at("windows", i);
        Window win = window((*v)[i], p);
        if (win.number && !numbers.insert(*win.number).second) {
          fail(join(p, "kCGWindowNumber"),
               "duplicate window number " + std::to_string(*win.number));
        }
        auto ptr = std::make_shared<Window>(std::move(win));
        ptr->serial = w_.nextSerial();
        w_.windows.push_back(ptr);
        w_.windowsByOrigin[ptr->serial] = ptr;
      }
    }
    if (auto* v = member(s, "pasteboard", "")) w_.pasteboard = pasteboard(*v, "pasteboard");
    if (auto* v = member(s, "audio", "")) loadAudio(*v, "audio");
    if (auto* v = member(s, "timeline", "")) {
      array(*v, "timeline");
      for (size_t i = 0; i < v->size(); ++i) {
        std::string p = at("timeline", i);
        const SceneJson& e = (*v)[i];
        object(e, p);
        keys(e, p, kTimelineKeys);
        TimelineEntry entry;
        if (auto* t = member(e, "t", p)) entry.t = number(*t, join(p, "t"));
        if (auto* d = member(e, "do", p)) entry.ops = ops(*d, join(p, "do"));
        w_.timeline.push_back(std::move(entry));
      }
    }
    if (auto* v = member(s, "rules", "")) {
      array(*v, "rules");
      for (size_t i = 0; i < v->size(); ++i) w_.rules.push_back(rule((*v)[i], at("rules", i)));
    }
    for (const auto& [path, id] : refs_) {
      if (!ids_.count(id)) fail(path, "no element has the id \"" + id + "\"");
    }
    // Default clip owner: WeChat, found now that the apps are known.
    for (auto& clip : clips_) {
      if (clip->pid) continue;
      for (const auto& a : w_.apps) {
        if (a.bundle == "com.tencent.xinWeChat" || a.bundle == "com.tencent.WeChat" ||
            a.bundle == "com.tencent.weixin") {
          clip->pid = a.pid;
          break;
        }
      }
    }
    // A window element that starts minimized keeps its window off the list.
    for (auto& a : w_.apps) markMinimizedTree(a.element);
  }

 private:
  [[noreturn]] void fail(const std::string& path, const std::string& problem) {
    throw SceneError{path.empty() ? "(top level)" : path, problem};
  }

  // Stops at the first key of `obj` that is not one of `known` but looks like a slip of one;
  // with `attributes`, keys starting with "AX" are attribute names and never slips.
  void keys(const SceneJson& obj, const std::string& path, Keys known, bool attributes = false) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      const std::string& key = it.key();
      if (attributes && isAttribute(key)) continue;
      if (std::find(known.begin(), known.end(), key) != known.end()) continue;
      if (auto near = misspelt(key, known)) {
        fail(join(path, key), "unknown key (did you mean \"" + std::string(*near) + "\"?)");
      }
    }
  }

  // An id that must name an element of the scene (one that an add op creates counts).
  std::string reference(const SceneJson& v, const std::string& path) {
    std::string id = str(v, path);
    refs_.emplace_back(path, id);
    return id;
  }

  // A file that the agent will read, whole, as it runs.
  std::vector<uint8_t> contents(const std::string& name, const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) fail(path, name + " is a folder, not a file");
    auto bytes = readBytes(name);
    if (!bytes) fail(path, "cannot read " + name);
    return std::move(*bytes);
  }
  void decodable(const std::string& name, const std::string& path) {
    auto bytes = contents(name, path);
    if (!imaging_.decode(bytes)) fail(path, name + " is not a PNG, JPEG or TIFF image");
  }

  const SceneJson* member(const SceneJson& obj, const char* key, const std::string&) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
  }

  void object(const SceneJson& v, const std::string& path) {
    if (!v.is_object()) fail(path, "expected an object");
  }
  void array(const SceneJson& v, const std::string& path) {
    if (!v.is_array()) fail(path, "expected an array");
  }
  std::string str(const SceneJson& v, const std::string& path) {
    if (!v.is_string()) fail(path, "expected a string");
    return v.get<std::string>();
  }
  bool boolean(const SceneJson& v, const std::string& path) {
    if (!v.is_boolean()) fail(path, "expected true or false");
    return v.get<bool>();
  }
  double number(const SceneJson& v, const std::string& path) {
    if (!v.is_number()) fail(path, "expected a number");
    double d = v.get<double>();
    if (!std::isfinite(d)) fail(path, "expected a finite number");
    return d;
  }
  double nonNegative(const SceneJson& v, const std::string& path) {
    double d = number(v, path);
    if (d < 0) fail(path, "expected a number of seconds, 0 or more");
    return d;
  }
  int64_t integer(const SceneJson& v, const std::string& path) {
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      fail(path, "integer out of range");
    }
    if (!v.is_number_integer()) fail(path, "expected an integer");
    return v.get<int64_t>();
  }
  Pid pid(const SceneJson& v, const std::string& path) {
    int64_t n = integer(v, path);
    if (n < INT32_MIN || n > INT32_MAX) fail(path, "expected a process id");
    return static_cast<Pid>(n);
  }
  std::optional<std::string> optionalString(const SceneJson& v, const std::string& path) {
    if (v.is_null()) return std::nullopt;
    return str(v, path);
  }
  std::optional<double> optionalNumber(const SceneJson& v, const std::string& path) {
    if (v.is_null()) return std::nullopt;
    return nonNegative(v, path);
  }
  std::vector<double> numbers(const SceneJson& v, const std::string& path, size_t count) {
    if (!v.is_array() || v.size() != count) {
      fail(path, "expected an array of " + std::to_string(count) + " numbers");
    }
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) out.push_back(number(v[i], at(path, i)));
    return out;
  }
  Rect rect(const SceneJson& v, const std::string& path) {
    auto n = numbers(v, path, 4);
    return Rect{n[0], n[1], n[2], n[3]};
  }
  std::vector<std::string> strings(const SceneJson& v, const std::string& path) {
    array(v, path);
    std::vector<std::string> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(str(v[i], at(path, i)));
    return out;
  }
  std::string file(const std::string& relative) {
    std::filesystem::path p(relative);
    if (p.is_relative()) p = std::filesystem::path(w_.folder) / p;
    return p.lexically_normal().string();
  }

  AttrValue value(const SceneJson& v, const std::string& path, bool inArray = false) {
    using Kind = AttrValue::Kind;
    AttrValue out;
    switch (v.type()) {
      case SceneJson::value_t::null:
        if (inArray) fail(path, "null inside an array");
        out.kind = Kind::kNull;
        return out;
      case SceneJson::value_t::string:
        out.value.v = v.get<std::string>();
        return out;
      case SceneJson::value_t::boolean:
        out.value.v = v.get<bool>();
        return out;
      case SceneJson::value_t::number_integer:
      case SceneJson::value_t::number_unsigned:
        out.value.v = integer(v, path);
        return out;
      case SceneJson::value_t::number_float:
        out.value.v = v.get<double>();
        return out;
      case SceneJson::value_t::array: {
        AxArray items;
        for (size_t i = 0; i < v.size(); ++i) items.push_back(value(v[i], at(path, i), true).value);
        out.value.v = std::move(items);
        return out;
      }
      case SceneJson::value_t::object:
        break;
      default:
        fail(path, "unsupported value");
    }
    if (v.size() != 1) fail(path, "expected one of point, size, ref, refs, error, url");
    const std::string& key = v.begin().key();
    const SceneJson& x = v.begin().value();
    std::string p = join(path, key);
    if (key == "point") {
      auto n = numbers(x, p, 2);
      out.value.v = Point{n[0], n[1]};
    } else if (key == "size") {
      auto n = numbers(x, p, 2);
      out.value.v = Size{n[0], n[1]};
    } else if (key == "url") {
      out.value.v = Url{str(x, p)};
    } else if (key == "error" && !inArray) {
      out.kind = Kind::kError;
      int64_t code = integer(x, p);
      if (code < INT32_MIN || code > INT32_MAX) fail(p, "expected an error code");
      out.error = static_cast<AxError>(code);
    } else if (key == "ref" && !inArray) {
      out.kind = Kind::kRef;
      out.ids.push_back(str(x, p));
      refs_.emplace_back(p, out.ids.back());
    } else if (key == "refs" && !inArray) {
      out.kind = Kind::kRefs;
      out.ids = strings(x, p);
      for (size_t i = 0; i < out.ids.size(); ++i) refs_.emplace_back(at(p, i), out.ids[i]);
    } else {
      fail(path, "expected one of point, size, ref, refs, error, url");
    }
    return out;
  }

  NameList nameList(const SceneJson& v, const std::string& path) {
    NameList out;
    if (v.is_object()) {
      auto it = v.find("error");
      if (v.size() != 1 || it == v.end())
        fail(path, "expected an array of strings or {\"error\": code}");
      out.error = static_cast<AxError>(integer(*it, join(path, "error")));
      return out;
    }
    out.names = strings(v, path);
    return out;
  }

  TemplatePtr element(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kElementKeys, true);
    auto t = std::make_shared<ElementTemplate>();
    for (auto& [key, x] : v.items()) {
      std::string p = join(path, key);
      if (isAttribute(key)) {
        t->attrs.emplace_back(key, value(x, p));
      } else if (key == "id") {
        t->id = str(x, p);
        auto [it, fresh] = ids_.emplace(t->id, p);
        if (!fresh) fail(p, "duplicate id \"" + t->id + "\" (first at " + it->second + ")");
      } else if (key == "frame") {
        t->frame = rect(x, p);
      } else if (key == "children") {
        array(x, p);
        t->children.reserve(x.size());
        for (size_t i = 0; i < x.size(); ++i) t->children.push_back(element(x[i], at(p, i)));
      } else if (key == "actions") {
        t->actions = nameList(x, p);
      } else if (key == "names") {
        t->names = nameList(x, p);
      } else if (key == "results") {
        object(x, p);
        for (auto& [name, code] : x.items()) {
          t->results[name] = static_cast<AxError>(integer(code, join(p, name)));
        }
      } else if (key == "window") {
        t->window = integer(x, p);
      }
    }
    if (!t->actions.names && t->actions.error == ax::kSuccess) t->actions.names.emplace();
    return t;
  }

  void loadApp(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kAppKeys);
    App a;
    auto* p = member(v, "pid", path);
    if (p == nullptr) fail(join(path, "pid"), "missing");
    a.pid = pid(*p, join(path, "pid"));
    if (w_.app(a.pid) != nullptr) fail(join(path, "pid"), "duplicate pid " + std::to_string(a.pid));
    if (auto* x = member(v, "bundle", path)) a.bundle = str(*x, join(path, "bundle"));
    if (auto* x = member(v, "name", path)) a.name = str(*x, join(path, "name"));
    if (auto* x = member(v, "url", path)) a.url = str(*x, join(path, "url"));
    if (auto* x = member(v, "policy", path)) {
      int64_t policy = integer(*x, join(path, "policy"));
      if (policy < 0 || policy > 2) fail(join(path, "policy"), "expected 0, 1 or 2");
      a.policy = static_cast<int>(policy);
    }
    if (auto* x = member(v, "hidden", path)) a.hidden = boolean(*x, join(path, "hidden"));
    if (auto* x = member(v, "shareable", path)) a.shareable = boolean(*x, join(path, "shareable"));
    if (auto* x = member(v, "open_delay", path)) {
      a.openDelay = optionalNumber(*x, join(path, "open_delay"));
    }
    if (auto* x = member(v, "activation", path)) {
      std::string ap = join(path, "activation");
      if (x->is_string() && *x == "obey") {
        a.activation = App::Activation::kObey;
      } else if (x->is_string() && *x == "ignore") {
        a.activation = App::Activation::kIgnore;
      } else {
        if (x->is_object()) keys(*x, ap, kActivationKeys);
        if (!x->is_object() || !x->contains("after")) {
          fail(ap, "expected \"obey\", \"ignore\" or {\"after\": N}");
        }
        a.activation = App::Activation::kAfter;
        a.activationAfter = integer((*x)["after"], join(ap, "after"));
      }
    }
    TemplatePtr tmpl;
    if (auto* x = member(v, "ax", path)) {
      tmpl = element(*x, join(path, "ax"));
    } else {
      auto empty = std::make_shared<ElementTemplate>();
      empty->actions.names.emplace();
      tmpl = empty;
    }
    auto root = std::make_shared<ElementTemplate>(*tmpl);
    bool hasRole = false;
    for (auto& [k, x] : root->attrs) hasRole = hasRole || k == "AXRole";
    if (!hasRole)
      root->attrs.insert(
          root->attrs.begin(),
          {"AXRole", AttrValue{AttrValue::Kind::kValue, AxValue{std::string("AXApplication")}}});
    a.element = w_.instantiate(*root, a.pid, nullptr);
    a.element->kind = NodeKind::kApplication;
    w_.apps.push_back(std::move(a));
  }

  Window window(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kWindowKeys);
    Window win;
    win.info = Json::object();
    for (auto& [key, x] : v.items()) {
      if (key.rfind("kCGWindow", 0) == 0) win.info[key] = plain(x);
    }
    if (auto* x = member(v, "kCGWindowNumber", path); x != nullptr && x->is_number_integer()) {
      win.number = x->get<int64_t>();
    }
    if (auto* x = member(v, "kCGWindowOwnerPID", path); x != nullptr && x->is_number_integer()) {
      win.owner = static_cast<Pid>(x->get<int64_t>());
    }
    if (auto* x = member(v, "shareable", path))
      win.shareable = boolean(*x, join(path, "shareable"));
    if (auto* x = member(v, "capture_delay", path)) {
      win.captureDelay = optionalNumber(*x, join(path, "capture_delay"));
    }
    if (auto* x = member(v, "ocr", path)) {
      std::string p = join(path, "ocr");
      if (!x->is_null()) {
        object(*x, p);
        for (auto& [lang, lines] : x->items()) {
          std::string lp = join(p, lang);
          array(lines, lp);
          for (size_t i = 0; i < lines.size(); ++i) {
            std::string ip = at(lp, i);
            object(lines[i], ip);
            keys(lines[i], ip, kOcrLineKeys);
            auto* t = member(lines[i], "t", ip);
            auto* c = member(lines[i], "c", ip);
            auto* b = member(lines[i], "b", ip);
            if (t == nullptr) fail(join(ip, "t"), "missing");
            str(*t, join(ip, "t"));
            if (c != nullptr) number(*c, join(ip, "c"));
            if (b != nullptr) rect(*b, join(ip, "b"));
          }
        }
        win.ocr = plain(*x);
      }
    }
    if (auto* x = member(v, "image", path)) win.image = image(*x, join(path, "image"), win.info);
    return win;
  }

  std::shared_ptr<const ImageSource> image(const SceneJson& v, const std::string& path,
                                           const Json& info) {
    auto src = std::make_shared<ImageSource>();
    if (v.is_string()) {
      src->kind = ImageSource::Kind::kPng;
      src->path = file(v.get<std::string>());
      decodable(src->path, path);
      return src;
    }
    if (!v.is_object())
      fail(path, "expected a PNG path, {\"fill\": [r, g, b]} or {\"render\": ...}");
    keys(v, path, kImageKeys);
    if (auto* f = member(v, "fill", path)) {
      std::string p = join(path, "fill");
      if (!f->is_array() || f->size() != 3) fail(p, "expected [r, g, b]");
      src->kind = ImageSource::Kind::kFill;
      for (size_t i = 0; i < 3; ++i) {
        int64_t c = integer((*f)[i], at(p, i));
        if (c < 0 || c > 255) fail(at(p, i), "expected 0 to 255");
        src->rgb[i] = static_cast<uint8_t>(c);
      }
      return src;
    }
    if (auto* r = member(v, "render", path)) {
      std::string p = join(path, "render");
      object(*r, p);
      auto [width, height, scale] = pixelSize(info);
      std::string error;
      Json description = plain(*r);
      if (!checkChat(description, width, height, scale, error)) {
        fail(p, error.empty() ? "cannot render" : error);
      }
      src->kind = ImageSource::Kind::kRender;
      src->render = std::move(description);
      src->width = width;
      src->height = height;
      src->scale = scale;
      return src;
    }
    fail(path, "expected a PNG path, {\"fill\": [r, g, b]} or {\"render\": ...}");
  }

  std::tuple<int64_t, int64_t, double> pixelSize(const Json& info) {
    double scale = w_.screens.empty() ? 2.0 : w_.screens.front().scale;
    double width = 0, height = 0;
    auto b = info.find("kCGWindowBounds");
    if (b != info.end() && b->is_object()) {
      if (b->contains("Width") && (*b)["Width"].is_number()) width = (*b)["Width"].get<double>();
      if (b->contains("Height") && (*b)["Height"].is_number())
        height = (*b)["Height"].get<double>();
    }
    return {static_cast<int64_t>(width * scale), static_cast<int64_t>(height * scale), scale};
  }

  PasteboardState pasteboard(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kPasteboardKeys);
    PasteboardState pb;
    if (auto* x = member(v, "count", path)) {
      pb.count = integer(*x, join(path, "count"));
      pb.countGiven = true;
    }
    if (auto* x = member(v, "types", path)) pb.types = strings(*x, join(path, "types"));
    if (auto* x = member(v, "text", path)) pb.text = str(*x, join(path, "text"));
    if (auto* x = member(v, "files", path)) {
      pb.files = strings(*x, join(path, "files"));
      for (auto& f : pb.files) f = file(f);
    }
    if (auto* x = member(v, "write", path)) pb.write = boolean(*x, join(path, "write"));
    if (auto* x = member(v, "data", path)) {
      std::string p = join(path, "data");
      object(*x, p);
      for (auto& [type, d] : x->items()) {
        std::string dp = join(p, type);
        PasteboardData data;
        data.type = type;
        if (d.is_string()) {
          data.path = file(d.get<std::string>());
          // Images are read by their codecs; any other type is handed over as bytes.
          if (type == "public.png" || type == "public.jpeg" || type == "public.tiff") {
            decodable(*data.path, dp);
          } else {
            contents(*data.path, dp);
          }
        } else if (d.is_object() && d.size() == 1 && d.contains("b64")) {
          auto bytes = base64(str(d["b64"], join(dp, "b64")));
          if (!bytes) fail(join(dp, "b64"), "not Base64 text");
          data.bytes = std::move(*bytes);
        } else {
          fail(dp, "expected a file path or {\"b64\": text}");
        }
        pb.data.push_back(std::move(data));
      }
    }
    return pb;
  }

  void loadAudio(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kAudioKeys);
    auto& a = w_.audio;
    if (auto* x = member(v, "mute", path)) {
      if (x->is_null()) {
        a.mute.reset();
      } else {
        a.mute = boolean(*x, join(path, "mute"));
      }
    }
    if (auto* x = member(v, "noise", path)) a.noise = nonNegative(*x, join(path, "noise"));
    if (auto* x = member(v, "add_error", path))
      a.addError = optionalString(*x, join(path, "add_error"));
    if (auto* x = member(v, "start_error", path)) {
      a.startError = optionalString(*x, join(path, "start_error"));
    }
    if (auto* x = member(v, "setup_delay", path)) {
      a.setupDelay = optionalNumber(*x, join(path, "setup_delay"));
    }
    if (auto* x = member(v, "clips", path)) {
      std::string p = join(path, "clips");
      array(*x, p);
      for (size_t i = 0; i < x->size(); ++i) a.clips.push_back(clip((*x)[i], at(p, i)));
    }
  }

  ClipPtr clip(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kClipKeys);
    auto c = std::make_shared<Clip>();
    if (auto* x = member(v, "rect", path)) c->rect = rect(*x, join(path, "rect"));
    if (auto* x = member(v, "pid", path)) c->pid = pid(*x, join(path, "pid"));
    if (auto* x = member(v, "delay", path)) c->delay = nonNegative(*x, join(path, "delay"));
    if (auto* x = member(v, "tone", path)) {
      std::string p = join(path, "tone");
      object(*x, p);
      keys(*x, p, kToneKeys);
      if (auto* y = member(*x, "hz", p)) c->hz = number(*y, join(p, "hz"));
      if (auto* y = member(*x, "amp", p)) c->amp = number(*y, join(p, "amp"));
      if (auto* y = member(*x, "seconds", p)) c->seconds = nonNegative(*y, join(p, "seconds"));
    }
    if (auto* x = member(v, "wav", path)) {
      std::string p = join(path, "wav");
      std::string name = file(str(*x, p));
      auto samples = decodeWav(contents(name, p));
      if (!samples) fail(p, name + " is not a 16-bit PCM wav file");
      c->samples = std::make_shared<const std::vector<float>>(std::move(*samples));
    }
    clips_.push_back(c);
    return c;
  }

  std::vector<Op> ops(const SceneJson& v, const std::string& path) {
    array(v, path);
    std::vector<Op> out;
    for (size_t i = 0; i < v.size(); ++i) out.push_back(op(v[i], at(path, i)));
    return out;
  }

  Op op(const SceneJson& v, const std::string& path) {
    object(v, path);
    Op o;
    auto need = [&](const char* key) -> const SceneJson& {
      auto* x = member(v, key, path);
      if (x == nullptr) fail(join(path, key), "missing");
      return *x;
    };
    if (member(v, "op", path) == nullptr) keys(v, path, kOpKeys);
    std::string kind = str(need("op"), join(path, "op"));
    keys(v, path, opKeys(kind));
    if (auto* x = member(v, "after", path)) o.after = nonNegative(*x, join(path, "after"));
    if (kind == "add") {
      o.kind = Op::Kind::kAdd;
      o.el = reference(need("parent"), join(path, "parent"));
      o.element = element(need("el"), join(path, "el"));
      if (auto* x = member(v, "index", path)) o.index = integer(*x, join(path, "index"));
    } else if (kind == "remove") {
      o.kind = Op::Kind::kRemove;
      o.el = reference(need("el"), join(path, "el"));
    } else if (kind == "attr") {
      o.kind = Op::Kind::kAttr;
      o.el = reference(need("el"), join(path, "el"));
      o.name = str(need("name"), join(path, "name"));
      o.value = value(need("value"), join(path, "value"));
    } else if (kind == "window") {
      o.kind = Op::Kind::kWindow;
      o.window = std::make_shared<const Window>(window(need("set"), join(path, "set")));
    } else if (kind == "window_remove") {
      o.kind = Op::Kind::kWindowRemove;
      o.number = integer(need("number"), join(path, "number"));
    } else if (kind == "front" || kind == "hide") {
      o.kind = kind == "front" ? Op::Kind::kFront : Op::Kind::kHide;
      o.pid = pid(need("pid"), join(path, "pid"));
    } else if (kind == "play") {
      o.kind = Op::Kind::kPlay;
      o.clip = clip(need("clip"), join(path, "clip"));
    } else if (kind == "pasteboard") {
      o.kind = Op::Kind::kPasteboard;
      o.pasteboard =
          std::make_shared<const PasteboardState>(pasteboard(need("set"), join(path, "set")));
    } else if (kind == "log") {
      o.kind = Op::Kind::kLog;
      o.text = str(need("text"), join(path, "text"));
    } else {
      fail(join(path, "op"), "unknown op \"" + kind + "\"");
    }
    return o;
  }

  static Keys opKeys(const std::string& kind) {
    if (kind == "add") return kAddKeys;
    if (kind == "remove") return kRemoveKeys;
    if (kind == "attr") return kAttrKeys;
    if (kind == "window" || kind == "pasteboard") return kSetKeys;
    if (kind == "window_remove") return kWindowRemoveKeys;
    if (kind == "front" || kind == "hide") return kPidKeys;
    if (kind == "play") return kPlayKeys;
    if (kind == "log") return kLogKeys;
    return kOpKeys;
  }

  Rule rule(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kRuleKeys);
    Rule r;
    auto* on = member(v, "on", path);
    if (on == nullptr) fail(join(path, "on"), "missing");
    r.on = trigger(*on, join(path, "on"));
    if (auto* x = member(v, "do", path)) r.ops = ops(*x, join(path, "do"));
    if (auto* x = member(v, "once", path)) r.once = boolean(*x, join(path, "once"));
    return r;
  }

  Trigger trigger(const SceneJson& v, const std::string& path) {
    object(v, path);
    keys(v, path, kTriggerKeys);
    Trigger t;
    if (auto* x = member(v, "action", path)) {
      t.kind = Trigger::Kind::kAction;
      t.name = str(*x, join(path, "action"));
    } else if (auto* x = member(v, "set", path)) {
      t.kind = Trigger::Kind::kSet;
      t.name = str(*x, join(path, "set"));
    } else if (auto* x = member(v, "key", path)) {
      t.kind = Trigger::Kind::kKey;
      t.code = integer(*x, join(path, "key"));
      if (auto* to = member(v, "to", path)) {
        if (to->is_string() && *to == "hid") {
          t.toHid = true;
        } else if (to->is_number_integer()) {
          t.toPid = pid(*to, join(path, "to"));
        } else {
          fail(join(path, "to"), "expected a pid or \"hid\"");
        }
      }
    } else if (auto* x = member(v, "click", path)) {
      t.kind = Trigger::Kind::kClick;
      t.rect = rect(*x, join(path, "click"));
    } else if (auto* x = member(v, "open", path)) {
      t.kind = Trigger::Kind::kOpen;
      t.pid = pid(*x, join(path, "open"));
    } else if (auto* x = member(v, "activate", path)) {
      t.kind = Trigger::Kind::kActivate;
      t.pid = pid(*x, join(path, "activate"));
    } else {
      fail(path, "expected one of action, set, key, click, open, activate");
    }
    if (auto* x = member(v, "el", path)) t.el = reference(*x, join(path, "el"));
    if (auto* x = member(v, "if", path)) {
      std::string p = join(path, "if");
      object(*x, p);
      keys(*x, p, kConditionKeys, true);
      Condition c;
      auto* el = member(*x, "el", p);
      if (el == nullptr) fail(join(p, "el"), "missing");
      c.el = reference(*el, join(p, "el"));
      for (auto& [key, value] : x->items()) {
        if (key != "el") c.expected.emplace_back(key, plain(value));
      }
      t.condition = std::move(c);
    }
    return t;
  }

  void markMinimizedTree(const NodePtr& node) {
    if (node->window) {
      if (AttrValue* m = node->find("AXMinimized");
          m != nullptr && m->kind == AttrValue::Kind::kValue) {
        if (const bool* b = m->value.as<bool>(); b != nullptr && *b) {
          if (auto win = w_.window(*node->window)) win->minimized = true;
        }
      }
    }
    for (auto& c : node->children) markMinimizedTree(c);
  }

  World& w_;
  Imaging& imaging_;
  std::unordered_map<std::string, std::string> ids_;  // id -> where it was defined
  std::vector<std::pair<std::string, std::string>> refs_;
  std::vector<std::shared_ptr<Clip>> clips_;
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::optional<std::vector<float>> decodeWav(const std::vector<uint8_t>& b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
      std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    uint32_t size = le32(b, at + 4);
    size_t body = at + 8;
    size_t end = std::min(b.size(), body + size);
    if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && end - body >= 16) {
      format = le16(b, body);
      channels = le16(b, body + 2);
      rate = le32(b, body + 4);
      bits = le16(b, body + 14);
    } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
      data = b.data() + body;
      dataSize = end - body;
    }
    at = body + size + (size & 1);
  }
  if (format != 1 || bits != 16 || channels == 0 || rate == 0 || data == nullptr) {
    return std::nullopt;
  }
  size_t frames = dataSize / (2u * channels);
  std::vector<float> mono(frames);
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (size_t c = 0; c < channels; ++c) {
      size_t i = (f * channels + c) * 2;
      sum += static_cast<int16_t>(data[i] | (data[i + 1] << 8)) / 32768.0;
    }
    mono[f] = static_cast<float>(sum / channels);
  }
  if (rate == 16000) return mono;
  // Linear interpolation is plenty for the voice clips this plays.
  size_t outFrames = static_cast<size_t>(static_cast<double>(frames) * 16000.0 / rate);
  std::vector<float> out(outFrames);
  for (size_t i = 0; i < outFrames; ++i) {
    double pos = static_cast<double>(i) * rate / 16000.0;
    size_t i0 = static_cast<size_t>(pos);
    double frac = pos - static_cast<double>(i0);
    float a = mono[std::min(i0, frames - 1)];
    float c = mono[std::min(i0 + 1, frames - 1)];
    out[i] = static_cast<float>(a + (c - a) * frac);
  }
  return out;
}

namespace {

// A set-up error is one line, but the scene's own strings (op names, pasteboard types, ids) go
// into it: control characters are written as escapes.
std::string oneLine(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

bool loadScene(World& world, Imaging& imaging, const SceneJson& scene, const std::string& file,
               std::string& error) {
  if (auto path = tooDeep(scene)) {
    error = oneLine(file + ": " + *path + ": nested deeper than " + std::to_string(kMaxNesting) +
                    " levels");
    return false;
  }
  try {
    Loader(world, imaging).load(scene);
  } catch (const SceneError& e) {
    error = oneLine(file + ": " + e.path + ": " + e.problem);
    return false;
  } catch (const std::exception& e) {
    error = oneLine(file + ": " + e.what());
    return false;
  }
  world.scheduleTimeline();
  return true;
}

}  // namespace kemu::platform::sim
