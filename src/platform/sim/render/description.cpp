#include "platform/sim/render/description.h"

#include <cmath>
#include <sstream>

namespace kemu::platform::sim::render {
namespace {

std::string show(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Reads the members of one object; the first problem is kept with its key path.
class Reader {
 public:
  Reader(const Json& object, std::string path, std::string& error)
      : object_(object), path_(std::move(path)), error_(error) {}

  bool ok() const { return error_.empty(); }
  std::string at(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

  void number(const char* key, double& out, double min, double max) {
    const Json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < min ||
        v->get<double>() > max) {
      fail(key, "must be a number from " + show(min) + " to " + show(max));
      return;
    }
    out = v->get<double>();
  }
  void number(const char* key, std::optional<double>& out, double min, double max) {
    double value = 0;
    bool had = find(key) != nullptr;
    number(key, value, min, max);
    if (had && ok()) out = value;
  }
  void integer(const char* key, int64_t& out, int64_t min) {
    const Json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_number_integer() || v->get<int64_t>() < min) {
      fail(key, "must be an integer of at least " + std::to_string(min));
      return;
    }
    out = v->get<int64_t>();
  }
  void string(const char* key, std::string& out) {
    const Json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_string()) return fail(key, "must be a string");
    out = v->get<std::string>();
  }
  void boolean(const char* key, bool& out) {
    const Json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_boolean()) return fail(key, "must be true or false");
    out = v->get<bool>();
  }
  void colour(const char* key, Colour& out) {
    std::optional<Colour> c;
    colour(key, c);
    if (c) out = *c;
  }
  void colour(const char* key, std::optional<Colour>& out) {
    const Json* v = find(key);
    if (v == nullptr) return;
    bool good = v->is_array() && v->size() == 3;
    for (size_t i = 0; good && i < 3; ++i) {
      good = (*v)[i].is_number_integer() && (*v)[i].get<int64_t>() >= 0 &&
             (*v)[i].get<int64_t>() <= 255;
    }
    if (!good) return fail(key, "must be [r, g, b] with integers from 0 to 255");
    out = Colour{(*v)[0].get<int>(), (*v)[1].get<int>(), (*v)[2].get<int>()};
  }
  // An array of objects; `each` reads one with its own reader.
  template <typename F>
  void objects(const char* key, F each) {
    const Json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_array()) return fail(key, "must be an array of objects");
    for (size_t i = 0; i < v->size() && ok(); ++i) {
      std::string path = at(key) + "[" + std::to_string(i) + "]";
      if (!(*v)[i].is_object()) {
        error_ = path + ": must be an object";
        return;
      }
      Reader item((*v)[i], path, error_);
      each(item);
    }
  }
  template <typename F>
  void object(const char* key, F each) {
    const Json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_object()) return fail(key, "must be an object");
    Reader inner(*v, at(key), error_);
    each(inner);
  }
  void fail(const char* key, const std::string& problem) {
    if (ok()) error_ = at(key) + ": " + problem;
  }
  bool has(const char* key) const { return find(key) != nullptr; }

 private:
  const Json* find(const char* key) const {
    if (!ok()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  const Json& object_;
  std::string path_;
  std::string& error_;
};

}  // namespace

std::optional<Description> readDescription(const Json& json, std::string& error) {
  error.clear();
  if (!json.is_object()) {
    error = "render: must be an object";
    return std::nullopt;
  }
  Description d;
  Reader r(json, "", error);
  r.number("nav_width", d.navWidth, 0, 10000);
  r.number("list_width", d.listWidth, 0, 10000);
  r.number("title_height", d.titleHeight, 0, 10000);
  r.number("input_height", d.inputHeight, 0, 10000);
  r.number("font_size", d.fontSize, 4, 200);
  r.number("gap", d.gap, 0, 10000);
  r.number("max_bubble_width", d.maxBubbleWidth, 20, 10000);
  r.boolean("input_line", d.inputLine);
  r.string("title", d.title);
  r.string("draft", d.draft);
  r.integer("selected", d.selected, -1);
  r.integer("nav_unread", d.navUnread, 0);
  r.objects("chats", [&](Reader& c) {
    ChatRow row;
    c.string("name", row.name);
    c.string("preview", row.preview);
    c.string("time", row.time);
    c.integer("unread", row.unread, 0);
    c.boolean("muted", row.muted);
    d.chats.push_back(row);
  });
  r.objects("messages", [&](Reader& m) {
    Message message;
    std::string side = "in";
    m.string("side", side);
    if (side == "in") {
      message.side = Side::in;
    } else if (side == "out") {
      message.side = Side::out;
    } else if (side == "sys") {
      message.side = Side::sys;
    } else {
      m.fail("side", "must be \"in\", \"out\" or \"sys\"");
    }
    m.string("text", message.text);
    m.string("name", message.name);
    m.colour("avatar", message.avatar);
    m.number("gap", message.gap, 0, 10000);
    d.messages.push_back(message);
  });
  r.object("colors", [&](Reader& c) {
    Colours& k = d.colours;
    c.colour("nav", k.nav);
    c.colour("nav_icon", k.navIcon);
    c.colour("list", k.list);
    c.colour("selected", k.selected);
    c.colour("search", k.search);
    c.colour("separator", k.separator);
    c.colour("pane", k.pane);
    c.colour("title_line", k.titleLine);
    c.colour("input", k.input);
    c.colour("input_line", k.inputLine);
    c.colour("in_bubble", k.inBubble);
    c.colour("out_bubble", k.outBubble);
    c.colour("text", k.text);
    c.colour("gray", k.gray);
    c.colour("badge", k.badge);
  });
  if (!error.empty()) return std::nullopt;
  return d;
}

}  // namespace kemu::platform::sim::render
