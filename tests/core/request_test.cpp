// The request-member readers: one table of members and what each reader makes of them.
#include "core/request.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kemu {
namespace {

struct ReaderCase {
  const char* member;  // the JSON text of the member's value
  std::optional<int64_t> integer;
  std::optional<double> number;
  std::optional<bool> boolean;
  std::optional<std::string> string;

  friend void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.member; }
};

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, ReadsOnlyItsOwnType) {
  const ReaderCase& c = GetParam();
  Json request = Json::parse(std::string("{\"k\":") + c.member + "}");
  EXPECT_EQ(request::integer(request, "k"), c.integer);
  EXPECT_EQ(request::number(request, "k"), c.number);
  EXPECT_EQ(request::boolean(request, "k"), c.boolean);
  EXPECT_EQ(request::string(request, "k"), c.string);
}

INSTANTIATE_TEST_SUITE_P(
    Members, ReaderTest,
    ::testing::Values(ReaderCase{"2", 2, 2.0, {}, {}}, ReaderCase{"2.0", 2, 2.0, {}, {}},
                      ReaderCase{"-0", 0, 0.0, {}, {}}, ReaderCase{"2.5", {}, 2.5, {}, {}},
                      ReaderCase{"1e19", {}, 1e19, {}, {}},
                      ReaderCase{"9223372036854775807", INT64_MAX, 9223372036854775807.0, {}, {}},
                      ReaderCase{"9223372036854775808", {}, 9223372036854775808.0, {}, {}},
                      ReaderCase{"-9223372036854775808", INT64_MIN, -9223372036854775808.0, {}, {}},
                      ReaderCase{"true", {}, {}, true, {}}, ReaderCase{"\"2\"", {}, {}, {}, "2"},
                      ReaderCase{"\"true\"", {}, {}, {}, "true"},
                      ReaderCase{"null", {}, {}, {}, {}}, ReaderCase{"[1]", {}, {}, {}, {}},
                      ReaderCase{"{}", {}, {}, {}, {}}));

// A whole number of any size and JSON number type lands on the nearer end of the range; what is
// not a whole number is not read at all.
TEST(ReaderTest, ClampedIntegersTakeTheNearestEndOfTheirRange) {
  struct Case {
    const char* member;
    std::optional<int64_t> value;
  };
  const Case cases[] = {
      {"7", 7},
      {"-7.0", -7},
      {"100", 100},
      {"101", 100},
      {"-101", -100},
      {"100.0", 100},
      {"100.5", {}},
      {"1e30", 100},
      {"-1e30", -100},
      {"1.7e308", 100},
      {"18446744073709551615", 100},
      {"-9223372036854775808", -100},
      {"\"5\"", {}},
      {"true", {}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    Json request = Json::parse(std::string("{\"k\":") + c.member + "}");
    EXPECT_EQ(request::clampedInteger(request, "k", -100, 100), c.value) << c.member;
  }
  // The full 64-bit range: its ends are reached, not passed.
  const Json huge = {{"up", 1e300}, {"down", -1e300}, {"top", 9223372036854775807.0}};
  EXPECT_EQ(request::clampedInteger(huge, "up", INT64_MIN, INT64_MAX), INT64_MAX);
  EXPECT_EQ(request::clampedInteger(huge, "down", INT64_MIN, INT64_MAX), INT64_MIN);
  EXPECT_EQ(request::clampedInteger(huge, "top", INT64_MIN, INT64_MAX), INT64_MAX);
  // Values the wire cannot carry but a caller can.
  const Json odd = {{"inf", HUGE_VAL}, {"nan", std::nan("")}};
  EXPECT_FALSE(request::clampedInteger(odd, "inf", -100, 100));
  EXPECT_FALSE(request::clampedInteger(odd, "nan", -100, 100));
  EXPECT_FALSE(request::clampedInteger(Json::object(), "k", -100, 100));
}

TEST(ReaderTest, AbsentMembersAndNonObjectsYieldNothing) {
  EXPECT_FALSE(request::integer(Json::object(), "k"));
  EXPECT_FALSE(request::string(Json::array({1}), "k"));
  EXPECT_FALSE(request::has(Json::object(), "k"));
  EXPECT_TRUE(request::has(Json{{"k", nullptr}}, "k"));
}

TEST(ReaderTest, ListsAreRejectedWholeByOneWrongElement) {
  Json request = Json::parse(R"({"ints":[1,2.0,-3],"mixed":[1,2.5],"nums":[1,2.5],
    "strs":["a","b"],"badstrs":["a",1],"empty":[],"notlist":"a"})");
  EXPECT_EQ(request::integers(request, "ints"), (std::vector<int64_t>{1, 2, -3}));
  EXPECT_FALSE(request::integers(request, "mixed"));
  EXPECT_EQ(request::numbers(request, "nums"), (std::vector<double>{1, 2.5}));
  EXPECT_EQ(request::strings(request, "strs"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(request::strings(request, "badstrs"));
  EXPECT_EQ(request::integers(request, "empty"), std::vector<int64_t>{});
  EXPECT_FALSE(request::strings(request, "notlist"));
}

}  // namespace
}  // namespace kemu
