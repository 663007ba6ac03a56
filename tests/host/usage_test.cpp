// `kemu --help` and `kemu --version` through the binary: what they print comes from the command
// table and the build, and no other argument loses its meaning as a request.
#include <gtest/gtest.h>

#include <string>

#include "host/commands.h"
#include "support/harness.h"

namespace kemu::testing {
namespace {

TEST(UsageTest, HelpListsTheModesTheEnvironmentAndEveryCommandInTableOrder) {
  Finished help = runOneShot("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* variable : {"KEMU_PLATFORM", "KEMU_SCENE", "KEMU_SIM_LOG", "KEMU_SIM_CLOCK"}) {
    EXPECT_NE(help.out.find(variable), std::string::npos) << variable;
  }
  EXPECT_NE(help.out.find("one-shot"), std::string::npos);
  EXPECT_NE(help.out.find("line mode"), std::string::npos);
  size_t at = help.out.find("commands:");
  ASSERT_NE(at, std::string::npos);
  for (const Command& command : commands()) {
    std::string row = std::string(command.name) + " ";
    size_t found = help.out.find("\n  " + row, at);
    ASSERT_NE(found, std::string::npos) << command.name;
    size_t end = help.out.find('\n', found + 1);
    EXPECT_NE(help.out.substr(found, end - found).find(command.summary), std::string::npos)
        << command.name;
    at = found + 1;
  }
}

TEST(UsageTest, VersionNamesTheBuildAndTheBackendInUse) {
  Finished version = runOneShot("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kemu " KEMU_VERSION " (backend sim)\n");

  Finished unknown = runOneShot("--version", {.platformName = "nowhere"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err.rfind("KEMU_PLATFORM: expected ", 0), 0u) << unknown.err;
  EXPECT_NE(unknown.err.find("\"sim\""), std::string::npos) << unknown.err;
  EXPECT_TRUE(unknown.err.ends_with(", not \"nowhere\"\n")) << unknown.err;
}

TEST(UsageTest, AnyOtherArgumentStaysARequest) {
  for (const char* argument : {"--helpme", "-h", "--", "help"}) {
    Finished run = runOneShot(argument);
    EXPECT_EQ(run.status, 0) << argument;
    EXPECT_EQ(run.out, "{\"error\":\"unknown command\",\"ok\":false}\n") << argument;
  }
  EXPECT_EQ(runOneShot(R"({"cmd":"apps"})").lines().at(0).value("ok", false), true);
}

}  // namespace
}  // namespace kemu::testing
