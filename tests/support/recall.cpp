#include "support/recall.h"

#include <algorithm>
#include <vector>

namespace kemu::testing {

std::u32string scalarsWithoutBlanks(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n && i + k < s.size(); ++k) {
      v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (v != U' ') out.push_back(v);
    i += n;
  }
  return out;
}

// Share of the truth's characters (blanks aside) found in order in the recognised text.
double recall(const std::string& truth, const std::string& got) {
  std::u32string a = scalarsWithoutBlanks(truth), b = scalarsWithoutBlanks(got);
  if (a.empty()) return 1;
  std::vector<size_t> row(b.size() + 1, 0), prev(b.size() + 1, 0);
  for (char32_t ca : a) {
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = ca == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
    }
    std::swap(row, prev);
  }
  return static_cast<double>(prev[b.size()]) / static_cast<double>(a.size());
}

}  // namespace kemu::testing
