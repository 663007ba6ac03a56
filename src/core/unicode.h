// Text rules as the platform applies them: full Unicode case mapping, user-perceived characters
// and canonical equivalence, all from ICU.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kemu::unicode {

// Full Unicode lower-casing (root locale). Bytes that are not UTF-8 become U+FFFD.
std::string lowercase(std::string_view utf8);

// The first `count` user-perceived characters (grapheme clusters): a cut never splits an emoji,
// a flag or a letter from its accents.
std::string firstCharacters(std::string_view utf8, size_t count);

// Whether two texts are canonically equivalent (a composed "é" equals "e" + U+0301).
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace kemu::unicode
