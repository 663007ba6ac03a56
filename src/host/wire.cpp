#include "host/wire.h"

#include <utility>
#include <vector>

#include "core/json_text.h"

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

void Line::raw(const char* p, size_t n) {
  // Shorter stretches cost less copied than as a piece of their own.
  constexpr size_t kReferenced = 2048;
  if (n < kReferenced) {
    put(p, n);
    return;
  }
  closeText();
  spans_.push_back({p, 0, n});
}

void Line::closeText() {
  if (text_.size() > textMark_) spans_.push_back({nullptr, textMark_, text_.size() - textMark_});
  textMark_ = text_.size();
}

void Line::clear() {
  // A very long text is let go rather than kept for the next line: memory stays flat.
  constexpr size_t kKeptText = 1 << 20;
  if (text_.capacity() > kKeptText) {
    std::string().swap(text_);
  } else {
    text_.clear();
  }
  textMark_ = 0;
  spans_.clear();
  pieces_.clear();
}

size_t Line::size() const {
  size_t total = text_.size() - textMark_;
  for (const Span& span : spans_) total += span.size;
  return total;
}

const std::vector<Line::Piece>& Line::pieces() {
  closeText();
  pieces_.clear();
  for (const Span& span : spans_) {
    pieces_.push_back({span.from != nullptr ? span.from : text_.data() + span.offset, span.size});
  }
  return pieces_;
}

std::string Line::str() {
  std::string out;
  out.reserve(size());
  for (const Piece& piece : pieces()) out.append(piece.data, piece.size);
  return out;
}

bool writeLine(Line& line, const Json& object, const std::optional<std::string>& rawRe) {
  line.clear();
  if (holdsDiscarded(object)) return false;
  try {
    if (rawRe && object.is_object()) {
      // Every member but "re", then the exact id text last, where it has always gone.
      line.put('{');
      bool first = true;
      for (const auto& [key, value] : object.get_ref<const Json::object_t&>()) {
        if (key == "re") continue;
        if (!first) line.put(',');
        first = false;
        json_text::string(line, key);
        line.put(':');
        json_text::value(line, value);
      }
      if (!first) line.put(',');
      line.put("\"re\":", 5);
      line.put(rawRe->data(), rawRe->size());
      line.put('}');
    } else {
      json_text::value(line, object);
    }
    line.put('\n');
  } catch (...) {
    line.clear();
    return false;
  }
  return true;
}

bool writeReplyLine(Line& line, Json& reply, const Json* id,
                    const std::optional<std::string>& rawId) {
  if (id != nullptr) reply["re"] = *id;
  const std::optional<std::string> raw = id != nullptr ? rawId : std::nullopt;
  if (writeLine(line, reply, raw)) return true;
  // Written from the reply's own place, which outlives the line that refers into it.
  Json re = id != nullptr ? *id : Json();
  reply = {{"ok", false}, {"error", "internal"}};
  if (id != nullptr) reply["re"] = std::move(re);
  return writeLine(line, reply, raw);
}

std::string serializeLine(const Json& object, const std::optional<std::string>& rawRe) {
  Line line;
  return writeLine(line, object, rawRe) ? line.str() : std::string();
}

std::string replyLine(Json reply, const Json* id, const std::optional<std::string>& rawId) {
  Line line;
  return writeReplyLine(line, reply, id, rawId) ? line.str() : std::string();
}

}  // namespace kemu::wire
