#include "core/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kemu::json_text {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

bool special(unsigned char byte) {
  return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80;
}

// A high bit in every byte of the word that is special, and possibly in bytes above one that
// is (a borrow runs upwards only from a byte that matched): nonzero exactly when one is there.
uint64_t specialBytes(uint64_t w) {
  uint64_t quote = w ^ (kOnes * '"');
  uint64_t backslash = w ^ (kOnes * '\\');
  uint64_t control = (w - kOnes * 0x20) & ~w;
  return (control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | w) & kHighs;
}

uint64_t load(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

size_t plainPrefixWordwise(const char* p, size_t n) {
  size_t i = 0;
  // Base64 and most text have no special byte at all: whole blocks are passed at a time.
  for (; i + 32 <= n; i += 32) {
    if ((specialBytes(load(p + i)) | specialBytes(load(p + i + 8)) |
         specialBytes(load(p + i + 16)) | specialBytes(load(p + i + 24))) != 0) {
      break;
    }
  }
  for (; i + 8 <= n; i += 8) {
    if (specialBytes(load(p + i)) != 0) break;
  }
  for (; i < n; ++i) {
    if (special(static_cast<unsigned char>(p[i]))) return i;
  }
  return n;
}

size_t plainPrefix(const char* p, size_t n) {
#if defined(__SSE2__)
  // As signed bytes, everything from 0x80 is negative: one comparison finds the controls and the
  // bytes that open a sequence.
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  auto specials = [&](size_t at) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    __m128i m = _mm_or_si128(_mm_cmplt_epi8(v, below),
                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
  };
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    if ((specials(i) | specials(i + 16) | specials(i + 32) | specials(i + 48)) != 0) break;
  }
  for (; i + 16 <= n; i += 16) {
    if (unsigned mask = specials(i)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return i + plainPrefixWordwise(p + i, n - i);
#else
  return plainPrefixWordwise(p, n);
#endif
}

size_t utf8Sequence(const unsigned char* p, size_t n, size_t& valid) {
  unsigned char lead = p[0];
  if (lead < 0xC2 || lead > 0xF4) {
    valid = 0;
    return 0;
  }
  size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The second byte's range excludes overlong forms, surrogates and code points past U+10FFFF.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  for (size_t k = 1; k < length; ++k) {
    if (k >= n || p[k] < low || p[k] > high) {
      valid = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  valid = length;
  return length;
}

size_t escapeByte(unsigned char byte, char* out) {
  out[0] = '\\';
  switch (byte) {
    case '\b':
      out[1] = 'b';
      return 2;
    case '\t':
      out[1] = 't';
      return 2;
    case '\n':
      out[1] = 'n';
      return 2;
    case '\f':
      out[1] = 'f';
      return 2;
    case '\r':
      out[1] = 'r';
      return 2;
    case '"':
      out[1] = '"';
      return 2;
    case '\\':
      out[1] = '\\';
      return 2;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      out[1] = 'u';
      out[2] = '0';
      out[3] = '0';
      out[4] = kHex[byte >> 4];
      out[5] = kHex[byte & 0xF];
      return 6;
    }
  }
}

size_t formatInteger(int64_t value, char* out) {
  return static_cast<size_t>(std::to_chars(out, out + kNumberChars, value).ptr - out);
}

size_t formatInteger(uint64_t value, char* out) {
  return static_cast<size_t>(std::to_chars(out, out + kNumberChars, value).ptr - out);
}

size_t formatNumber(double value, char* out) {
  if (!std::isfinite(value)) {
    std::memcpy(out, "null", 4);
    return 4;
  }
  // Tenths, which every frame coordinate of a tree is, directly as digits: the library writes
  // them the same way, as its test checks for every tenth in this range.
  if (double tenths = value * 10; value != 0 && std::abs(tenths) <= kDirectTenths) {
    auto k = static_cast<int64_t>(tenths);
    if (static_cast<double>(k) == tenths && static_cast<double>(k) / 10 == value) {
      char* p = out;
      if (k < 0) *p++ = '-';
      uint64_t magnitude = k < 0 ? static_cast<uint64_t>(-k) : static_cast<uint64_t>(k);
      p = std::to_chars(p, out + kNumberChars, magnitude / 10).ptr;
      *p++ = '.';
      *p++ = static_cast<char>('0' + magnitude % 10);
      return static_cast<size_t>(p - out);
    }
  }
  // The library's own conversion (Grisu2), which is not always the shortest form std::to_chars
  // gives: the bytes must be the library's.
  return static_cast<size_t>(nlohmann::detail::to_chars(out, out + kNumberChars, value) - out);
}

Json fragment(FragmentText text) {
  return Json::binary(std::move(text), kFragmentSubtype);
}

const FragmentText* fragmentText(const Json& value) {
  if (!value.is_binary()) return nullptr;
  const Json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kFragmentSubtype) return nullptr;
  return &bytes;
}

Json FragmentWriter::finish() {
  bytes_.resize(size_);
  size_ = 0;
  return fragment(std::move(bytes_));
}

void FragmentWriter::grow(size_t n) {
  constexpr size_t kFirst = 1 << 16;
  bytes_.resize(std::max({kFirst, 2 * bytes_.size(), size_ + n}));
}

}  // namespace kemu::json_text
