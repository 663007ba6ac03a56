// Choosing the desktop backend with KEMU_PLATFORM: every known name starts the agent as if it
// were unset, anything else stops it before the first request.
#include "platform/select.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/harness.h"

namespace kemu::platform {
namespace {

TEST(BackendSelection, AnUnknownNameIsASetUpError) {
  std::string error;
  EXPECT_FALSE(selectBackend("mac", error));
  EXPECT_EQ(error, "KEMU_PLATFORM: expected \"sim\", not \"mac\"");
  EXPECT_EQ(backendNames(), (std::vector<std::string>{"sim"}));
}

TEST(BackendSelection, TheBinaryTakesKnownNamesAndStopsOnOthers) {
  const std::string request = R"({"cmd":"apps"})";
  auto unset = kemu::testing::runOneShot(request);
  ASSERT_EQ(unset.status, 0) << unset.err;
  ASSERT_FALSE(unset.out.empty());

  struct Case {
    std::string name;
    bool starts;
  };
  const Case cases[] = {
      {"sim", true}, {"", false}, {"SIM", false}, {"sim ", false}, {"mac", false}};
  for (const Case& c : cases) {
    kemu::testing::Options options;
    options.platformName = c.name;
    auto done = kemu::testing::runOneShot(request, options);
    if (c.starts) {
      EXPECT_EQ(done.status, 0) << c.name;
      EXPECT_EQ(done.out, unset.out) << c.name;
      EXPECT_EQ(done.err, "") << c.name;
      continue;
    }
    EXPECT_EQ(done.status, 2) << c.name;
    EXPECT_EQ(done.out, "") << c.name;
    EXPECT_EQ(done.err, "KEMU_PLATFORM: expected \"sim\", not \"" + c.name + "\"\n") << c.name;
  }
}

}  // namespace
}  // namespace kemu::platform
