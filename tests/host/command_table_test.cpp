// The command table and the README's command table must tell the same story.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands.h"
#include "support/harness.h"

namespace kemu {
namespace {

TEST(CommandTableTest, ReadmeListsEveryCommandInOrderWithItsState) {
  std::ifstream in(testing::sourcePath("README.md"));
  std::stringstream text;
  text << in.rdbuf();
  std::regex row(R"(\| `([a-z_]+)` \| [^|]+ \| (built|not yet) \|)");
  std::vector<std::pair<std::string, bool>> readme;
  std::string all = text.str();
  for (std::sregex_iterator it(all.begin(), all.end(), row), end; it != end; ++it) {
    readme.emplace_back((*it)[1], (*it)[2] == "built");
  }
  std::vector<std::pair<std::string, bool>> table;
  for (auto rows : {asyncCommands(), syncCommands()}) {
    for (const Command& c : rows) table.emplace_back(std::string(c.name), c.handler != nullptr);
  }
  EXPECT_EQ(readme, table);
}

}  // namespace
}  // namespace kemu
