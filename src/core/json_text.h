// Compact JSON text with exactly the bytes of the library's own dump(-1, ' ', false, replace),
// written straight into a sink: strings are scanned in bulk and their plain stretches handed
// over whole, and a value may hold text written already (a fragment), which goes out verbatim.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace kemu::json_text {

// A sink takes text made here (put) and stretches of a string being written that go out as they
// are (raw; a sink may keep a reference to them instead of a copy while the string lives).
template <class S>
concept Sink = requires(S& s, const char* p, size_t n, char c) {
  s.put(c);
  s.put(p, n);
  s.raw(p, n);
};

// Appends to a std::string (or another container of chars or bytes).
template <class Buffer>
struct AppendSink {
  Buffer& out;
  void put(char c) { out.push_back(static_cast<typename Buffer::value_type>(c)); }
  void put(const char* p, size_t n) { out.insert(out.end(), p, p + n); }
  void raw(const char* p, size_t n) { put(p, n); }
};

// Where the next byte that may not go out as it is starts (a control character, '"', '\\', or
// a byte from 0x80, which opens a sequence to check); n when there is none.
size_t plainPrefix(const char* p, size_t n);
// The same eight bytes at a time, where no vector unit is known (and under test everywhere).
size_t plainPrefixWordwise(const char* p, size_t n);

// The length of the well-formed UTF-8 sequence at p (2 to 4 bytes), or 0 when it is not one;
// then `valid` is how many of its bytes form the start of a sequence (0 when the first byte
// cannot start one), which the library drops together for one U+FFFD.
size_t utf8Sequence(const unsigned char* p, size_t n, size_t& valid);

// The short escape or \u00xx of a byte below 0x20, '"' or '\\'; returns its length.
size_t escapeByte(unsigned char byte, char* out);

// The string's text without its quotes. Bytes that are not UTF-8 become U+FFFD, one for each
// longest start of a sequence that breaks off, as the library's "replace" does it.
template <Sink S>
void stringBody(S& sink, std::string_view text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  const char* p = text.data();
  const size_t n = text.size();
  size_t run = 0;  // start of the stretch that goes out as it is
  size_t i = 0;
  while (true) {
    i += plainPrefix(p + i, n - i);
    if (i == n) break;
    auto byte = static_cast<unsigned char>(p[i]);
    if (byte >= 0x80) {
      size_t valid = 0;
      if (size_t length =
              utf8Sequence(reinterpret_cast<const unsigned char*>(p + i), n - i, valid)) {
        i += length;
        continue;
      }
      if (i > run) sink.raw(p + run, i - run);
      sink.put(kReplacement, 3);
      i += valid > 0 ? valid : 1;
    } else {
      if (i > run) sink.raw(p + run, i - run);
      char escape[6];
      sink.put(escape, escapeByte(byte, escape));
      ++i;
    }
    run = i;
  }
  if (n > run) sink.raw(p + run, n - run);
}

template <Sink S>
void string(S& sink, std::string_view text) {
  sink.put('"');
  stringBody(sink, text);
  sink.put('"');
}

// Decimal, as the library writes integers.
size_t formatInteger(int64_t value, char* out);
size_t formatInteger(uint64_t value, char* out);
// The library's round-trip form ("1.0", "0.1", "1e+100"); "null" for NaN and infinities.
size_t formatNumber(double value, char* out);
inline constexpr size_t kNumberChars = 64;
// The tenths up to this many (±100 000.0) are written without the library's conversion.
inline constexpr double kDirectTenths = 1e6;

template <Sink S>
void integer(S& sink, int64_t value) {
  char text[kNumberChars];
  sink.put(text, formatInteger(value, text));
}
template <Sink S>
void number(S& sink, double value) {
  char text[kNumberChars];
  sink.put(text, formatNumber(value, text));
}

// A fragment: a value holding JSON text written already. It is a byte string with a subtype of
// its own, which no request can carry (the request parser never makes byte strings); only the
// writer here reads it as text.
using FragmentText = Json::binary_t::container_type;
inline constexpr std::uint64_t kFragmentSubtype = 0x6a;
Json fragment(FragmentText text);
// The fragment's text, or null when the value is no fragment.
const FragmentText* fragmentText(const Json& value);

// A sink that writes a fragment's text at a cursor, into bytes grown in large steps: a tree's text
// is made of many short pieces.
class FragmentWriter {
 public:
  void put(char c) {
    room(1);
    bytes_[size_++] = static_cast<uint8_t>(c);
  }
  void put(const char* p, size_t n) {
    room(n);
    std::memcpy(bytes_.data() + size_, p, n);
    size_ += n;
  }
  void raw(const char* p, size_t n) { put(p, n); }
  // The fragment of everything written; the writer is empty afterwards.
  Json finish();

 private:
  void room(size_t n) {
    if (bytes_.size() - size_ < n) grow(n);
  }
  void grow(size_t n);

  FragmentText bytes_;
  size_t size_ = 0;
};

// A container being written, and where in it the writer is.
struct OpenValue {
  const Json* container;
  Json::object_t::const_iterator member;  // objects
  size_t index;                           // arrays
};

// Any value, the way dump writes it, without recursion; fragments are written as their text.
// A discarded value is written as the library writes it ("<discarded>"), which no JSON reader
// takes: callers refuse such values first.
template <Sink S>
void value(S& sink, const Json& root) {
  std::vector<OpenValue> open;
  const Json* next = &root;
  while (true) {
    if (next != nullptr) {
      const Json& v = *next;
      next = nullptr;
      switch (v.type()) {
        case Json::value_t::object:
          if (v.empty()) {
            sink.put("{}", 2);
          } else {
            sink.put('{');
            open.push_back({&v, v.get_ref<const Json::object_t&>().begin(), 0});
          }
          break;
        case Json::value_t::array:
          if (v.empty()) {
            sink.put("[]", 2);
          } else {
            sink.put('[');
            open.push_back({&v, {}, 0});
          }
          break;
        case Json::value_t::string:
          string(sink, v.get_ref<const Json::string_t&>());
          break;
        case Json::value_t::boolean:
          if (v.get<bool>()) {
            sink.put("true", 4);
          } else {
            sink.put("false", 5);
          }
          break;
        case Json::value_t::number_integer:
          integer(sink, v.get<int64_t>());
          break;
        case Json::value_t::number_unsigned: {
          char text[kNumberChars];
          sink.put(text, formatInteger(v.get<uint64_t>(), text));
          break;
        }
        case Json::value_t::number_float:
          number(sink, v.get<double>());
          break;
        case Json::value_t::binary: {
          const Json::binary_t& bytes = v.get_binary();
          if (const FragmentText* text = fragmentText(v)) {
            sink.raw(reinterpret_cast<const char*>(text->data()), text->size());
            break;
          }
          sink.put("{\"bytes\":[", 10);
          for (size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0) sink.put(',');
            integer(sink, bytes[i]);
          }
          sink.put("],\"subtype\":", 12);
          if (bytes.has_subtype()) {
            char text[kNumberChars];
            sink.put(text, formatInteger(static_cast<uint64_t>(bytes.subtype()), text));
            sink.put('}');
          } else {
            sink.put("null}", 5);
          }
          break;
        }
        case Json::value_t::discarded:
          sink.put("<discarded>", 11);
          break;
        case Json::value_t::null:
          sink.put("null", 4);
          break;
      }
    }
    if (open.empty()) return;
    OpenValue& top = open.back();
    if (top.container->is_object()) {
      const auto& members = top.container->get_ref<const Json::object_t&>();
      if (top.member == members.end()) {
        sink.put('}');
        open.pop_back();
        continue;
      }
      if (top.member != members.begin()) sink.put(',');
      string(sink, top.member->first);
      sink.put(':');
      next = &top.member->second;
      ++top.member;
    } else {
      const auto& items = top.container->get_ref<const Json::array_t&>();
      if (top.index == items.size()) {
        sink.put(']');
        open.pop_back();
        continue;
      }
      if (top.index > 0) sink.put(',');
      next = &items[top.index++];
    }
  }
}

}  // namespace kemu::json_text
