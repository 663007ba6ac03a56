// Fuzzes the line writer against the library's own dump. The input is read as a recipe for a
// value (strings take raw input bytes, so keys and values hold anything, valid UTF-8 or not, and
// some are long enough to go out as references), and the line written for it must be the
// library's dump and a line feed, byte for byte. The whole input as one string, and as a request
// whose "id" is echoed, exact id text included, are held to the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/json_text.h"
#include "host/wire.h"

namespace {

using kemu::Json;

struct Recipe {
  const uint8_t* data;
  size_t size;

  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  uint64_t word() {
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i) w = w << 8 | byte();
    return w;
  }
  std::string text(size_t length) {
    length = std::min(length, size);
    std::string s(reinterpret_cast<const char*>(data), length);
    data += length;
    size -= length;
    return s;
  }
};

Json build(Recipe& r, int depth) {
  switch (r.byte() % (depth < 12 ? 10 : 8)) {
    case 0:
      return nullptr;
    case 1:
      return r.byte() % 2 == 0;
    case 2:
      return static_cast<int64_t>(r.word());
    case 3:
      return r.word();
    case 4: {
      uint64_t bits = r.word();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 5:
      return r.text(r.byte());
    case 6: {
      // A long string: a short piece of input repeated past the length that is referenced.
      std::string piece = r.text(1 + r.byte() % 16);
      std::string s;
      for (size_t n = 2000 + r.byte() * 40u; s.size() < n && !piece.empty();) s += piece;
      return s;
    }
    case 7: {
      Json::binary_t bytes(std::vector<uint8_t>(r.byte() % 8, r.byte()));
      if (uint8_t subtype = r.byte();
          subtype % 2 == 0 && subtype != kemu::json_text::kFragmentSubtype) {
        bytes.set_subtype(subtype);
      }
      return Json::binary(std::move(bytes));
    }
    case 8: {
      Json array = Json::array();
      for (int n = r.byte() % 6; n > 0; --n) array.push_back(build(r, depth + 1));
      return array;
    }
    default: {
      Json object = Json::object();
      for (int n = r.byte() % 6; n > 0; --n) {
        std::string key = r.text(r.byte() % 12);
        object[key] = build(r, depth + 1);
      }
      return object;
    }
  }
}

std::string library(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Recipe recipe{data, size};
  Json value = build(recipe, 0);
  require(kemu::wire::serializeLine(value) == library(value));

  std::string bytes(reinterpret_cast<const char*>(data), size);
  require(kemu::wire::serializeLine(Json(bytes)) == library(Json(bytes)));

  // A request's id comes back as "re"; an integer too long for 64 bits keeps its exact text,
  // spliced in last after every other member.
  kemu::wire::ParsedRequest parsed = kemu::wire::parseRequest(bytes);
  auto id = parsed.request.find("id");
  if (id != parsed.request.end()) {
    Json reply = {{"ok", true}, {"v", value}};
    Json expected = reply;
    expected["re"] = *id;
    std::string line = library(expected);
    if (parsed.rawId) {
      expected.erase("re");
      line = library(expected);
      line.resize(line.size() - 2);
      line += ",\"re\":" + *parsed.rawId + "}\n";
    }
    require(kemu::wire::replyLine(reply, &*id, parsed.rawId) == line);
  }
  return 0;
}
