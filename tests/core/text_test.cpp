// Unicode text rules and Base64, each as a table of cases.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/unicode.h"

namespace kemu {
namespace {

TEST(UnicodeTest, LowercasingIsFullUnicode) {
  EXPECT_EQ(unicode::lowercase("WeChat"), "wechat");
  EXPECT_EQ(unicode::lowercase("\xc4\xb0"), "i\xcc\x87");  // İ lowers to i + combining dot
  EXPECT_EQ(unicode::lowercase("\xd0\x9f\xd0\xa0\xd0\x98"), "\xd0\xbf\xd1\x80\xd0\xb8");  // ПРИ
  EXPECT_EQ(unicode::lowercase("\xff"), "\xef\xbf\xbd");  // not UTF-8 → U+FFFD
}

TEST(UnicodeTest, CutsKeepWholeCharacters) {
  struct Case {
    std::string text;
    size_t count;
    std::string expected;
  };
  const std::string flag = "\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3";                // 🇨🇳
  const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9";  // 👨‍👩
  const std::string accented = "e\xcc\x81";                                   // e + ◌́
  for (const Case& c : std::vector<Case>{
           {"hello", 3, "hel"},
           {"hi", 5, "hi"},
           {"abc", 0, ""},
           {flag + flag, 1, flag},
           {family + "x", 1, family},
           {accented + accented, 1, accented},
           {"\r\nx", 1, "\r\n"},
           {"\xe5\xbe\xae\xe4\xbf\xa1", 1, "\xe5\xbe\xae"},
       }) {
    EXPECT_EQ(unicode::firstCharacters(c.text, c.count), c.expected) << c.text;
  }
}

TEST(UnicodeTest, CanonicalEquivalence) {
  EXPECT_TRUE(unicode::canonicallyEqual("\xc3\xa9", "e\xcc\x81"));
  EXPECT_TRUE(unicode::canonicallyEqual("", ""));
  EXPECT_FALSE(unicode::canonicallyEqual("e", "\xc3\xa9"));
  EXPECT_FALSE(unicode::canonicallyEqual("\xef\xac\x81", "fi"));  // compatibility only
}

TEST(Base64Test, MatchesTheStandardAlphabetAndPadding) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"f", "Zg=="},
                                         {"fo", "Zm8="},
                                         {"foo", "Zm9v"},
                                         {"foobar", "Zm9vYmFy"},
                                         {"\xff\xfe\xfd", "//79"}}) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size());
    EXPECT_EQ(base64(bytes), c.out) << c.in;
  }
}

}  // namespace
}  // namespace kemu
