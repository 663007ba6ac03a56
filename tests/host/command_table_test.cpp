// The command table, the README's command table and the protocol document's command list must
// tell the same story: the same names in the same order.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/commands.h"
#include "support/harness.h"

namespace kemu {
namespace {

std::string readSource(const std::string& relative) {
  std::ifstream in(testing::sourcePath(relative));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::smatch> matches(const std::string& text, const std::regex& pattern) {
  return {std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()};
}

std::vector<std::string> tableNames() {
  std::vector<std::string> names;
  for (const Command& c : commands()) names.emplace_back(c.name);
  return names;
}

TEST(CommandTableTest, ReadmeListsEveryCommandInOrderWithItsSummaryAndState) {
  const std::string readme = readSource("README.md");
  struct Row {
    std::string name;
    std::string summary;
    bool built;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const std::smatch& m :
       matches(readme, std::regex(R"(\| `([a-z_]+)` \| ([^|]+) \| (built|not yet) \|)"))) {
    rows.push_back({m[1], m[2], m[3] == "built"});
  }
  ASSERT_EQ(rows.size(), commands().size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Command& c = commands()[i];
    EXPECT_EQ(rows[i].name, c.name) << "row " << i + 1;
    EXPECT_EQ(rows[i].built, c.handler != nullptr) << c.name;
    // The README may say more than the one-line summary, never something else.
    EXPECT_EQ(rows[i].summary.rfind(c.summary, 0), 0u)
        << c.name << ": \"" << rows[i].summary << "\" does not start with \"" << c.summary << "\"";
  }
}

TEST(CommandTableTest, ProtocolListsTheNamesInOrderAndDescribesEachOnce) {
  const std::string protocol = readSource("docs/protocol.md");
  std::smatch list;
  ASSERT_TRUE(std::regex_search(
      protocol, list, std::regex(R"(The agent tests the names in this order:([^.]+)\.)")));
  const std::string listText = list[1];
  std::vector<std::string> listed;
  for (const std::smatch& m : matches(listText, std::regex("`([a-z_]+)`"))) listed.push_back(m[1]);
  EXPECT_EQ(listed, tableNames());

  std::map<std::string, int> described;
  for (const std::smatch& m : matches(protocol, std::regex(R"(\*\*`([a-z_]+)`\*\*)"))) {
    ++described[m[1]];
  }
  std::map<std::string, int> once;
  for (const std::string& name : tableNames()) once[name] = 1;
  EXPECT_EQ(described, once);
}

}  // namespace
}  // namespace kemu
