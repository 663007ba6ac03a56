// Fuzzes the merge of the two recognition passes and the reading order on canned passes: boxes
// anywhere (huge, negative, empty, overlapping), texts from scripts the passes see.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/wire.h"
#include "ocr/ocr.h"

namespace {

using kemu::ocr::L;

constexpr std::array<const char*, 8> kTexts{"",      " ",       "你好",  "Привет",
                                            "hello", "微信 ok", "12:30", "a\xffz"};
constexpr std::array<double, 10> kEdges{0.0, 1.0, 0.5, 1e-9, -0.25, 1.5, 1e300, -1e300, 0.1, 0.9};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return used_ >= size_; }
  uint8_t next() { return used_ < size_ ? data_[used_++] : 0; }
  // Mostly plain fractions, now and then a value at an edge.
  double coordinate() {
    uint8_t b = next();
    return b < 200 ? b / 200.0 : kEdges[b % kEdges.size()];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

std::vector<L> passOf(Bytes& in) {
  std::vector<L> lines(in.next() % 12);
  for (L& line : lines) {
    line.t = kTexts[in.next() % kTexts.size()];
    line.c = static_cast<float>(in.next()) / 255.0f;
    line.b = {in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate()};
  }
  return lines;
}

// Recognised text need not be UTF-8; the output line mends it, and so does this comparison.
std::string text(const kemu::ocr::Line& line) {
  return kemu::ocr::lineJson(line).dump(-1, ' ', false, kemu::Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  std::vector<L> chinese = passOf(in);
  std::vector<L> russian = passOf(in);
  kemu::platform::Rect region{in.next() * 8.0 - 200, in.next() * 8.0, 1.0 + in.next() * 4.0,
                              1.0 + in.next() * 4.0};
  std::vector<L> merged = kemu::ocr::mergePasses(chinese, russian);
  // Every line of either pass is kept or merged with exactly one of the other.
  if (merged.size() < std::max(chinese.size(), russian.size()) ||
      merged.size() > chinese.size() + russian.size()) {
    std::abort();
  }
  std::vector<kemu::ocr::Line> lines;
  for (const L& line : merged) lines.push_back(kemu::ocr::screenLine(line, region));
  std::multiset<std::string> before;
  for (const auto& line : lines) before.insert(text(line));
  kemu::ocr::sortReadingOrder(lines);
  std::multiset<std::string> after;
  for (const auto& line : lines) after.insert(text(line));
  if (before != after) std::abort();  // the order changes, never the lines
  kemu::Json reply{{"ok", true}, {"lines", kemu::Json::array()}};
  for (const auto& line : lines) reply["lines"].push_back(kemu::ocr::lineJson(line));
  if (kemu::wire::serializeLine(reply).empty()) std::abort();
  return 0;
}
