// Choosing the desktop backend with KEMU_PLATFORM: every known name starts the agent as if it
// were unset, anything else stops it before the first request.
#include "platform/select.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/harness.h"

namespace kemu::platform {
namespace {

bool built(std::string_view name) {
  const auto names = backendNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// What an unset KEMU_PLATFORM starts where no real desktop claims the environment: a Mac build
// drives its own desktop whatever the environment says, any other build the simulation.
std::string unclaimedDefault() {
  return built("macos") ? "macos" : "sim";
}

// What a set-up error lists: "\"sim\"", or "\"linux\" or \"sim\"" where Linux is built.
std::string expectedNames() {
  std::string out;
  const auto names = backendNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += '"' + names[i] + '"';
  }
  return out;
}

TEST(BackendSelection, AnUnknownNameIsASetUpError) {
  std::string error;
  EXPECT_FALSE(selectBackend("mac", error));
  EXPECT_EQ(error, "KEMU_PLATFORM: expected " + expectedNames() + ", not \"mac\"");
  const auto names = backendNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "sim"), names.end());
}

TEST(BackendSelection, TheBinaryTakesKnownNamesAndStopsOnOthers) {
  const std::string request = R"({"cmd":"apps"})";
  // Unset, the agent answers from the simulation unless the build's default is another desktop;
  // then the simulation is asked for by name, so that the answers compare.
  kemu::testing::Options reference;
  if (unclaimedDefault() != "sim") reference.platformName = "sim";
  auto unset = kemu::testing::runOneShot(request, reference);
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
    EXPECT_EQ(done.err, "KEMU_PLATFORM: expected " + expectedNames() + ", not \"" + c.name + "\"\n")
        << c.name;
  }
}

// Unset, KEMU_PLATFORM picks a real desktop only where one can be driven and no scene asks for
// the simulation (a Mac build always drives the Mac); --version names the choice without
// starting it.
TEST(BackendSelection, UnsetPicksTheDesktopTheEnvironmentPointsAt) {
  const std::string fallback = unclaimedDefault();
  const std::string withDisplay = fallback == "sim" && built("linux") ? "linux" : fallback;
  struct Case {
    std::vector<std::string> environment;
    std::string backend;
  };
  const Case cases[] = {
      {{}, fallback},
      {{"DISPLAY="}, fallback},
      {{"DISPLAY=:99"}, withDisplay},
      {{"DISPLAY=:99", "KEMU_SCENE=/nowhere.json"}, fallback},
      {{"DISPLAY=:99", "KEMU_PLATFORM=sim"}, "sim"},
  };
  for (const Case& c : cases) {
    auto done = kemu::testing::runOneShot("--version", {.environment = c.environment});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(done.out.ends_with("(backend " + c.backend + ")\n")) << done.out;
  }
}

}  // namespace
}  // namespace kemu::platform
