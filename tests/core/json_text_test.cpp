// The JSON text writer against the library's own dump, byte for byte: a table of tricky strings,
// then random strings and random values.
#include "core/json_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace kemu::json_text {
namespace {

std::string library(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ours(const Json& v) {
  std::string out;
  AppendSink<std::string> sink{out};
  value(sink, v);
  return out;
}

// Readable in a failure message: every byte outside printable ASCII as \xNN.
std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

TEST(JsonTextTest, TrickyStringsAreWrittenAsTheLibraryWritesThem) {
  std::vector<std::string> cases = {
      "",
      "plain ASCII / with a solidus",
      "\"quoted\" and back\\slash",
      "\b\t\n\f\r",
      std::string("\0\x01\x1f", 3),
      "\x7f",                                  // DEL goes out raw
      "\xc3\xa9\xe5\xbe\xae\xf0\x9f\x98\x80",  // é, 微, 😀
      "\xf4\x8f\xbf\xbf",                      // U+10FFFF, the last code point
      "\xef\xbf\xbd",                          // U+FFFD itself
      "\x80",                                  // continuation without a lead
      "\xbf\xbf",
      "\xc0\x80",          // overlong NUL
      "\xc1\xbf",          // overlong
      "\xe0\x80\x80",      // overlong three-byte form
      "\xe0\x9f\xbf",      // overlong, just below the range
      "\xed\xa0\x80",      // a surrogate
      "\xed\x9f\xbf",      // U+D7FF, just below the surrogates
      "\xf0\x80\x80\x80",  // overlong four-byte form
      "\xf4\x90\x80\x80",  // past U+10FFFF
      "\xf5\x80\x80\x80",
      "\xfe\xff",
      "\xc3",  // cut off at the end
      "\xe5\xbe",
      "\xf0\x9f\x98",
      "a\xc3",
      "\xc3"
      "a",  // cut off before ASCII
      "\xe5\xbe"
      "a",
      "\xf0\x9f\x98"
      "\"",
      "\xe5\xbe\xc3\xa9",  // cut off before a whole sequence
      "\xf0\x9f\xe5\xbe\xae",
      "\xe0\xa0",  // a valid start that ends early
      "\xc3\xa9\xff\xc3\xa9",
      "\xff\n\xfe\t",
  };
  // A special byte at every place around the block sizes of the scan.
  for (const char* special : {"\"", "\\", "\n", "\x1f", "\x7f", "\xc3\xa9", "\xff", "\xe5\xbe"}) {
    for (size_t at = 0; at < 72; ++at) {
      std::string text(72, 'A');
      text.insert(at, special);
      cases.push_back(text);
    }
  }
  for (const std::string& text : cases) {
    EXPECT_EQ(ours(Json(text)), library(Json(text))) << shown(text);
  }
}

TEST(JsonTextTest, RandomStringsAreWrittenAsTheLibraryWritesThem) {
  // Bytes weighted towards the ones that matter: controls, quotes, leads, continuations.
  const std::string alphabet = std::string("aZ09 /\"\\\x7f\x01\x1f\n\t", 13) +
                               "\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf" +
                               "\xe0\xe1\xec\xed\xee\xef\xf0\xf1\xf3\xf4\xf5\xff";
  std::mt19937 random(20);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 48, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    ASSERT_EQ(ours(Json(text)), library(Json(text))) << shown(text);
  }
}

TEST(JsonTextTest, BothScansStopAtTheFirstSpecialByte) {
  std::mt19937 random(3);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 200, 'A');
    // Mostly one special byte, anywhere; sometimes none.
    if (!text.empty() && random() % 8 != 0) {
      const char specials[] = {'"', '\\', '\0', '\x1f', '\x80', '\xff', '\xc3'};
      text[random() % text.size()] = specials[random() % sizeof specials];
    }
    size_t expected = 0;
    while (expected < text.size() && text[expected] == 'A') ++expected;
    ASSERT_EQ(plainPrefix(text.data(), text.size()), expected) << shown(text);
    ASSERT_EQ(plainPrefixWordwise(text.data(), text.size()), expected) << shown(text);
  }
}

Json randomValue(std::mt19937& random, int depth) {
  auto text = [&] {
    std::string s(random() % 12, ' ');
    for (char& c : s) c = static_cast<char>(random() % 256);
    return s;
  };
  switch (random() % (depth > 0 ? 10 : 8)) {
    case 0:
      return nullptr;
    case 1:
      return random() % 2 == 0;
    case 2:
      return static_cast<int64_t>((static_cast<uint64_t>(random()) << 32) | random());
    case 3:
      return (static_cast<uint64_t>(random()) << 32) | random();
    case 4: {
      // Any bit pattern: subnormals, huge and tiny exponents, NaNs and infinities.
      uint64_t bits = (static_cast<uint64_t>(random()) << 32) | random();
      return std::bit_cast<double>(bits);
    }
    case 5:
      // The numbers the platform's frames give, rounded to tenths.
      return std::round((static_cast<double>(random() % 40000) - 20000) / 7.0 * 10) / 10;
    case 6:
      return text();
    case 7: {
      Json::binary_t bytes(std::vector<uint8_t>(random() % 5, static_cast<uint8_t>(random())));
      if (random() % 2 == 0) bytes.set_subtype(random() % 256);
      return Json::binary(std::move(bytes));
    }
    case 8: {
      Json array = Json::array();
      for (size_t n = random() % 5; n > 0; --n) array.push_back(randomValue(random, depth - 1));
      return array;
    }
    default: {
      Json object = Json::object();
      for (size_t n = random() % 5; n > 0; --n) object[text()] = randomValue(random, depth - 1);
      return object;
    }
  }
}

TEST(JsonTextTest, RandomValuesAreWrittenAsTheLibraryWritesThem) {
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    Json v = randomValue(random, 4);
    // Fragments are ours alone; a random byte string could carry their subtype by chance.
    if (fragmentText(v) != nullptr) continue;
    ASSERT_EQ(ours(v), library(v)) << shown(library(v));
  }
  for (double d : {0.0, -0.0, 1.0, -1.5, 0.1, 1e21, 1e-7, 5e-324, 1.7976931348623157e308,
                   std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL, 123456789012345680.0}) {
    EXPECT_EQ(ours(Json(d)), library(Json(d))) << d;
  }
  for (int64_t i : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()}) {
    EXPECT_EQ(ours(Json(i)), library(Json(i))) << i;
  }
  EXPECT_EQ(ours(Json(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
}

TEST(JsonTextTest, EveryTenthWrittenDirectlyIsWrittenAsTheLibraryWritesIt) {
  const auto last = static_cast<int64_t>(kDirectTenths);
  char text[kNumberChars];
  for (int64_t k = -last - 2; k <= last + 2; ++k) {
    double v = static_cast<double>(k) / 10;
    std::string_view written(text, formatNumber(v, text));
    ASSERT_EQ(written, Json(v).dump()) << k;
    // Beside each tenth, the doubles next to it go the library's way.
    if (k % 997 == 0) {
      for (double near : {std::nextafter(v, -HUGE_VAL), std::nextafter(v, HUGE_VAL)}) {
        ASSERT_EQ(std::string_view(text, formatNumber(near, text)), Json(near).dump()) << k;
      }
    }
  }
}

TEST(JsonTextTest, FragmentsGoOutVerbatimWhereTheyStand) {
  std::string text = R"({"c":[1,2],"p":[]})";
  Json reply = {{"ok", true}, {"tree", fragment(FragmentText(text.begin(), text.end()))}, {"z", 1}};
  EXPECT_EQ(ours(reply), R"({"ok":true,"tree":{"c":[1,2],"p":[]},"z":1})");
  // A byte string of another subtype is written as the library writes byte strings.
  Json other = Json::binary({1, 2}, kFragmentSubtype + 1);
  EXPECT_EQ(ours(other), library(other));
  EXPECT_EQ(fragmentText(other), nullptr);
}

}  // namespace
}  // namespace kemu::json_text
