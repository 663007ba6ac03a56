// The Linux tests' entry: the process joins the shared test desktop that ctest names, before any
// test or library has read the display, bus and sound-server variables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "linux/desktop_env.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv("KEMU_DESKTOP_RUN") != nullptr) {
    std::string error;
    auto desktop = kemu::testing::DesktopEnv::fromEnvironment(&error);
    if (!desktop) {
      std::fprintf(stderr, "the test desktop: %s\n", error.c_str());
      return 1;
    }
    desktop->apply();
  }
  return RUN_ALL_TESTS();
}
