#include "host/wire.h"

#include <utility>
#include <vector>

namespace kemu::wire {
namespace {

// Builds the request tree from the parser's events, with a nesting limit and an eye on the
// top-level "id". Only the library's public SAX interface is used: its own tree builder is an
// internal class whose template has changed between releases.
class RequestSax {
 public:
  explicit RequestSax(Json& root) : root_(root) {}

  bool null() { return place(nullptr); }
  bool boolean(bool v) { return place(v); }
  bool number_integer(Json::number_integer_t v) { return place(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return place(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& text) {
    if (atId() && isIntegerLiteral(text)) rawId_ = text;
    return place(v);
  }
  bool string(Json::string_t& v) { return place(std::move(v)); }
  bool binary(Json::binary_t& v) { return place(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& k) {
    if (open_.size() == 1) {
      keyIsId_ = k == "id";
      if (keyIsId_) rawId_.reset();
    }
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }
  std::optional<std::string> takeRawId() { return std::move(rawId_); }

 private:
  static bool isIntegerLiteral(const std::string& text) {
    return text.find_first_of(".eE") == std::string::npos;
  }
  bool atId() const { return open_.size() == 1 && keyIsId_; }

  // Puts a value where the parser is: the root, the end of the open array, or the open object's
  // current key (a repeated key keeps the last value, as the library's own builder does).
  template <class Value>
  Json* put(Value&& value) {
    if (open_.empty()) {
      root_ = std::forward<Value>(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<Value>(value));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::forward<Value>(value);
    return &slot;
  }
  template <class Value>
  bool place(Value&& value) {
    put(std::forward<Value>(value));
    return true;
  }
  // A pointer into an open container stays valid: nothing is added beside it until it closes.
  bool open(Json container) {
    if (open_.size() >= static_cast<size_t>(kMaxNesting)) {
      failed_ = true;
      return false;
    }
    open_.push_back(put(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json::string_t key_;
  bool keyIsId_ = false;
  bool failed_ = false;
  std::optional<std::string> rawId_;
};

// Iterative: a reply may nest as deep as the platform's trees go.
bool holdsDiscarded(const Json& root) {
  std::vector<const Json*> pending{&root};
  while (!pending.empty()) {
    const Json& value = *pending.back();
    pending.pop_back();
    if (value.is_discarded()) return true;
    if (value.is_structured()) {
      for (const Json& child : value) pending.push_back(&child);
    }
  }
  return false;
}

}  // namespace

ParsedRequest parseRequest(std::string_view bytes) {
  ParsedRequest out;
  Json root;
  RequestSax sax(root);
  bool ok = Json::sax_parse(bytes.begin(), bytes.end(), &sax, Json::input_format_t::json,
                            /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || sax.failed() || !root.is_object()) return out;
  out.request = std::move(root);
  if (out.request.contains("id")) out.rawId = sax.takeRawId();
  return out;
}

std::string serializeLine(const Json& object, const std::optional<std::string>& rawRe) {
  if (holdsDiscarded(object)) return {};
  std::string line;
  try {
    if (rawRe && object.is_object()) {
      Json rest = object;
      rest.erase("re");
      line = rest.dump(-1, ' ', false, Json::error_handler_t::replace);
      // line ends with '}'; splice the exact id text in front of it.
      line.pop_back();
      if (line.size() > 1) line += ',';
      line += "\"re\":";
      line += *rawRe;
      line += '}';
    } else {
      line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
  } catch (...) {
    return {};
  }
  line += '\n';
  return line;
}

std::string replyLine(Json reply, const Json* id, const std::optional<std::string>& rawId) {
  if (id != nullptr) reply["re"] = *id;
  std::string line = serializeLine(reply, id != nullptr ? rawId : std::nullopt);
  if (!line.empty()) return line;
  Json internal = {{"ok", false}, {"error", "internal"}};
  if (id != nullptr) internal["re"] = *id;
  return serializeLine(internal, id != nullptr ? rawId : std::nullopt);
}

}  // namespace kemu::wire
