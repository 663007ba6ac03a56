#include "host/wire.h"

#include <utility>

namespace kemu::wire {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// The library's own tree builder, with a nesting limit and an eye on the top-level "id".
class RequestSax {
 public:
  explicit RequestSax(Json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& text) {
    if (atId() && isIntegerLiteral(text)) rawId_ = text;
    return dom_.number_float(v, text);
  }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
  bool key(Json::string_t& k) {
    if (depth_ == 1) {
      keyIsId_ = k == "id";
      if (keyIsId_) rawId_.reset();
    }
    return dom_.key(k);
  }
  bool end_object() { return close() && dom_.end_object(); }
  bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
  bool end_array() { return close() && dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& ex) {
    failed_ = true;
    return dom_.parse_error(position, token, ex);
  }

  bool failed() const { return failed_ || dom_.is_errored(); }
  std::optional<std::string> takeRawId() { return std::move(rawId_); }

 private:
  static bool isIntegerLiteral(const std::string& text) {
    return text.find_first_of(".eE") == std::string::npos;
  }
  bool atId() const { return depth_ == 1 && keyIsId_; }
  bool open() {
    if (++depth_ > kMaxNesting) {
      failed_ = true;
      return false;
    }
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  DomParser dom_;
  int depth_ = 0;
  bool keyIsId_ = false;
  bool failed_ = false;
  std::optional<std::string> rawId_;
};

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
  } catch (const std::exception&) {
    return {};
  }
  line += '\n';
  return line;
}

}  // namespace kemu::wire
