// The merge of the two recognition passes, the conversion to screen points and the reading
// order, on canned passes.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ocr/ocr.h"

namespace kemu::ocr {
namespace {

using platform::Rect;

const Rect kBox{0.1, 0.1, 0.4, 0.1};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct MergeCase {
  const char* name;
  std::vector<L> a;
  std::vector<L> b;
  std::vector<std::string> texts;  // the merged entries' texts, in order
};

std::vector<std::string> texts(const std::vector<L>& lines) {
  std::vector<std::string> out;
  for (const L& l : lines) out.push_back(l.t);
  return out;
}

TEST(MergePasses, FollowsTheScriptTable) {
  const std::vector<MergeCase> cases = {
      {"no ru lines", {{"a1", 0.5f, kBox}, {"a2", 0.5f, {0.1, 0.5, 0.4, 0.1}}}, {}, {"a1", "a2"}},
      // Half of the smaller box overlapping is not enough: both stay.
      {"overlap exactly half",
       {{"hello", 0.9f, {0.0, 0.0, 0.4, 0.1}}},
       {{"world", 0.9f, {0.2, 0.0, 0.4, 0.1}}},
       {"hello", "world"}},
      {"just over half",
       {{"hello", 0.9f, {0.0, 0.0, 0.4, 0.1}}},
       {{"world", 0.8f, {0.19, 0.0, 0.4, 0.1}}},
       {"hello"}},
      {"latin: higher confidence", {{"abc", 0.4f, kBox}}, {{"abd", 0.6f, kBox}}, {"abd"}},
      {"latin: tie keeps zh", {{"abc", 0.6f, kBox}}, {{"abd", 0.6f, kBox}}, {"abc"}},
      {"cyrillic-only zh line loses to ru whatever the confidence",
       {{"Привет", 0.99f, kBox}},
       {{"Привет", 0.1f, kBox}},
       {"Привет"}},
      {"cyrillic in ru, none in zh",
       {{"Privet", 0.99f, kBox}},
       {{"Прuvet", 0.1f, kBox}},
       {"Прuvet"}},
      {"ideographs and no cyrillic", {{"你好", 0.1f, kBox}}, {{"BAM", 0.99f, kBox}}, {"你好"}},
      {"one ideograph, one cyrillic letter", {{"好a", 0.1f, kBox}}, {{"Жa", 0.99f, kBox}}, {"好a"}},
      {"one ideograph, two cyrillic: ru more confident",
       {{"好", 0.5f, kBox}},
       {{"Жж", 0.6f, kBox}},
       {"Жж"}},
      {"one ideograph, two cyrillic: zh more confident",
       {{"好", 0.7f, kBox}},
       {{"Жж", 0.6f, kBox}},
       {"好"}},
      {"one ideograph, two cyrillic: tie keeps ru",
       {{"好", 0.6f, kBox}},
       {{"Жж", 0.6f, kBox}},
       {"Жж"}},
      {"two ideographs, three cyrillic", {{"你好", 0.1f, kBox}}, {{"Жжж", 0.9f, kBox}}, {"你好"}},
      {"two ideographs, four cyrillic", {{"你好", 0.1f, kBox}}, {{"Жжжж", 0.9f, kBox}}, {"Жжжж"}},
      {"three ideographs beat any cyrillic",
       {{"你好吗", 0.1f, kBox}},
       {{"Жжжжжжжжжж", 0.9f, kBox}},
       {"你好吗"}},
      {"kana counts as no ideograph", {{"ひらがな", 0.9f, kBox}}, {{"Жж", 0.1f, kBox}}, {"Жж"}},
      {"hangul counts as no ideograph", {{"한국어", 0.9f, kBox}}, {{"абв", 0.1f, kBox}}, {"абв"}},
      {"extension A ideograph counts", {{"\u3400", 0.1f, kBox}}, {{"x", 0.9f, kBox}}, {"\u3400"}},
      // A ru line merges into one zh line only; later zh lines no longer see it.
      {"ru line used once",
       {{"z1", 0.9f, kBox}, {"z2", 0.1f, kBox}},
       {{"r1", 0.5f, kBox}},
       {"z1", "z2"}},
      {"first of equal ratios wins",
       {{"zh", 0.1f, kBox}},
       {{"r1", 0.5f, kBox}, {"r2", 0.9f, kBox}},
       {"r1", "r2"}},
      {"larger ratio wins",
       {{"zh", 0.1f, kBox}},
       {{"r1", 0.5f, {0.1, 0.1, 0.4, 0.1}}, {"r2", 0.9f, {0.3, 0.1, 0.4, 0.1}}},
       {"r1", "r2"}},
      {"later larger ratio replaces",
       {{"zh", 0.1f, kBox}},
       {{"r1", 0.9f, {0.3, 0.1, 0.4, 0.1}}, {"r2", 0.5f, kBox}},
       {"r2", "r1"}},
      {"unmatched ru lines follow all zh lines in their order",
       {{"z1", 0.5f, {0.0, 0.8, 0.2, 0.1}}, {"z2", 0.5f, {0.0, 0.1, 0.2, 0.1}}},
       {{"r1", 0.5f, {0.5, 0.5, 0.2, 0.1}},
        {"r2", 0.9f, {0.0, 0.1, 0.2, 0.1}},
        {"r3", 0.5f, {0.5, 0.0, 0.2, 0.1}}},
       {"z1", "r2", "r1", "r3"}},
      {"touching boxes do not merge",
       {{"a", 0.1f, {0.0, 0.0, 0.2, 0.1}}},
       {{"b", 0.9f, {0.2, 0.0, 0.2, 0.1}}},
       {"a", "b"}},
      // Degenerate boxes divide by 1e-6 rather than by their own zero area.
      {"flat boxes never merge",
       {{"a", 0.1f, {0.0, 0.0, 0.2, 0.0}}},
       {{"b", 0.9f, {0.0, 0.0, 0.2, 0.0}}},
       {"a", "b"}},
      {"tiny boxes use the floor",
       {{"a", 0.1f, {0.0, 0.0, 0.0005, 0.0005}}},
       {{"b", 0.9f, {0.0, 0.0, 0.0005, 0.0005}}},
       {"a", "b"}},
      {"small boxes above the floor merge",
       {{"a", 0.1f, {0.0, 0.0, 0.002, 0.002}}},
       {{"b", 0.9f, {0.0, 0.0, 0.002, 0.002}}},
       {"b"}},
  };
  for (const MergeCase& c : cases) {
    EXPECT_EQ(texts(mergePasses(c.a, c.b)), c.texts) << c.name;
  }
}

TEST(MergePasses, KeepsTheChosenEntryWhole) {
  L a{"abc", 0.4f, {0.1, 0.1, 0.4, 0.1}};
  L b{"abd", 0.6f, {0.12, 0.1, 0.4, 0.1}};
  auto out = mergePasses({a}, {b});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].t, "abd");
  EXPECT_EQ(out[0].c, 0.6f);
  EXPECT_EQ(out[0].b, b.b);
}

TEST(ScreenLine, ConvertsToScreenPoints) {
  Line line = screenLine({"hi", 0.5f, {0.25, 0.5, 0.5, 0.25}}, {100, 200, 400, 80});
  EXPECT_EQ(line.t, "hi");
  EXPECT_EQ(line.x, 200);
  EXPECT_EQ(line.y, 220);
  EXPECT_EQ(line.w, 200);
  EXPECT_EQ(line.h, 20);
  // The box is written as doubles although its values are whole.
  EXPECT_EQ(lineJson(line).dump(), R"({"c":0.5,"h":20.0,"t":"hi","w":200.0,"x":200.0,"y":220.0})");
}

TEST(ScreenLine, RoundsHalvesAwayFromZero) {
  // x = -10 + 0.25 × 2 = -9.5, y = 0 + (1 − 0.75) × 10 = 2.5, w = 0.25 × 2 = 0.5, h = 0.5 × 3.
  Line line = screenLine({"", 0, {0.25, 0.25, 0.25, 0.5}}, {-10, 0, 2, 10});
  EXPECT_EQ(line.x, -10);
  EXPECT_EQ(line.y, 3);
  EXPECT_EQ(line.w, 1);
}

TEST(ScreenLine, RoundsTheConfidenceInSinglePrecision) {
  struct Case {
    float in;
    double out;
  };
  const Case cases[] = {{0.3f, static_cast<double>(0.3f)},
                        {0.2999f, static_cast<double>(0.3f)},
                        {0.125f, static_cast<double>(0.13f)},
                        {1.0f, 1.0},
                        {0.0f, 0.0},
                        {0.004f, 0.0}};
  for (const Case& c : cases) {
    double got = lineJson(screenLine({"", c.in, {}}, {0, 0, 1, 1}))["c"].get<double>();
    EXPECT_EQ(got, c.out) << c.in;
  }
  EXPECT_NE(lineJson(screenLine({"", 0.3f, {}}, {0, 0, 1, 1}))["c"].get<double>(), 0.3);
}

std::vector<std::string> sortedTexts(std::vector<Line> lines) {
  sortReadingOrder(lines);
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.t);
  return out;
}

Line at(const char* t, double x, double y) {
  return {t, x, y};
}

TEST(SortReadingOrder, RowsTopToBottomEachLeftToRight) {
  struct Case {
    const char* name;
    std::vector<Line> in;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {"six points apart is one row",
       {at("right", 50, 100), at("left", 10, 106)},
       {"left", "right"}},
      {"seven points apart is two rows",
       {at("right", 50, 107), at("left", 10, 100)},
       {"left", "right"}},
      {"seven apart, lower line left", {at("up", 50, 100), at("down", 10, 107)}, {"up", "down"}},
      {"rows by y", {at("c", 0, 300), at("a", 99, 10), at("b", 5, 200)}, {"a", "b", "c"}},
      // A chain of tops each within 6 points of the previous one is one row, though its ends
      // lie 10 points apart.
      {"chain is one row", {at("c", 0, 110), at("a", 30, 100), at("b", 20, 105)}, {"c", "b", "a"}},
      {"chain then gap",
       {at("d", 0, 118), at("c", 5, 110), at("a", 30, 100), at("b", 20, 105)},
       {"c", "b", "a", "d"}},
      {"equal x keeps arrival order",
       {at("first", 10, 104), at("second", 10, 100)},
       {"first", "second"}},
      {"coordinates that are not finite count as 0",
       {at("b", 10, 3), at("a", kNaN, kNaN), at("c", kNaN, 50)},
       {"a", "b", "c"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sortedTexts(c.in), c.out) << c.name;
}

TEST(SortReadingOrder, IsWellDefinedOnManyCloseLines) {
  // Tops 0, 4, 8, ... form one long chain; x descends, so the row comes out reversed.
  std::vector<Line> lines;
  for (int i = 0; i < 200; ++i) {
    lines.push_back(at(std::to_string(i).c_str(), 1000 - i, i * 4.0));
  }
  auto out = sortedTexts(lines);
  ASSERT_EQ(out.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(out[i], std::to_string(199 - i));
}

}  // namespace
}  // namespace kemu::ocr
