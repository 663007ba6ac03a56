// The restorer: every change is undone exactly once, by its command or by the end of the
// process, whichever comes first, and no change is made once the process is ending.
#include "core/restorer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kemu {
namespace {

TEST(RestorerTest, EachChangeIsUndoneOnceWhoeverComesFirst) {
  Restorer restorer;
  std::vector<std::string> log;
  auto change = [&](const std::string& name) {
    return restorer.apply(
        [&log, name] {
          log.push_back("do " + name);
          return true;
        },
        [&log, name] { log.push_back("undo " + name); });
  };
  auto a = change("a");
  auto b = change("b");
  auto c = change("c");
  ASSERT_TRUE(a && b && c);
  restorer.release(*b);
  restorer.release(*b);
  restorer.restoreAll();
  restorer.release(*a);
  restorer.restoreAll();
  EXPECT_FALSE(change("d"));
  EXPECT_EQ(log, std::vector<std::string>({"do a", "do b", "do c", "undo b", "undo c", "undo a"}));
}

TEST(RestorerTest, AChangeThatChangedNothingKeepsNoUndo) {
  Restorer restorer;
  int undos = 0;
  EXPECT_FALSE(restorer.apply([] { return false; }, [&] { ++undos; }));
  restorer.restoreAll();
  EXPECT_EQ(undos, 0);
}

TEST(RestorerTest, ACommandAndTheEndOfTheProcessRacingUndoOnce) {
  // The device's flag, written only under the restorer's lock; each undo must find it set.
  for (int round = 0; round < 200; ++round) {
    Restorer restorer;
    bool muted = false;
    int writes = 0;
    std::thread command([&] {
      for (int i = 0; i < 50; ++i) {
        auto id = restorer.apply(
            [&] {
              muted = true;
              ++writes;
              return true;
            },
            [&] {
              EXPECT_TRUE(muted);
              muted = false;
              ++writes;
            });
        if (id) restorer.release(*id);
      }
    });
    restorer.restoreAll();
    command.join();
    EXPECT_FALSE(muted) << round;
    EXPECT_EQ(writes % 2, 0) << round;
  }
}

}  // namespace
}  // namespace kemu
