// The line reader on a file: lines up to the limit come whole, a longer one is reported without
// its text, and the lines around it are untouched.
#include "host/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kemu {
namespace {

struct Read {
  LineReader::Result result;
  std::string line;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os) {
  *os << static_cast<int>(r.result) << ":" << r.line.size() << " bytes";
}

std::vector<Read> readAll(const std::string& input) {
  std::string path = ::testing::TempDir() + "kemu_lines_" + std::to_string(::getpid());
  std::ofstream(path, std::ios::binary) << input;
  int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<Read> reads;
  LineReader reader(fd);
  std::string line;
  while (true) {
    LineReader::Result result = reader.next(line);
    reads.push_back({result, line});
    if (result == LineReader::Result::kEnd) break;
  }
  ::close(fd);
  std::remove(path.c_str());
  return reads;
}

TEST(LineReaderTest, LinesUpToTheLimitComeWholeAndLongerOnesWithoutTheirText) {
  using R = LineReader::Result;
  const std::string atLimit(LineReader::kMaxLine, 'x');
  const std::string overLimit(LineReader::kMaxLine + 1, 'y');
  struct Case {
    const char* what;
    std::string input;
    std::vector<Read> reads;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing", "", {{R::kEnd, ""}}},
           {"empty lines and a last one without its line feed",
            "\n\na\r\nb",
            {{R::kLine, ""}, {R::kLine, ""}, {R::kLine, "a\r"}, {R::kLine, "b"}, {R::kEnd, ""}}},
           {"a line right at the limit, one over it, and lines around them",
            "a\n" + atLimit + "\n" + overLimit + "\nb\n",
            {{R::kLine, "a"},
             {R::kLine, atLimit},
             {R::kTooLong, ""},
             {R::kLine, "b"},
             {R::kEnd, ""}}},
           {"a line over the limit at the end, without its line feed",
            "a\n" + overLimit,
            {{R::kLine, "a"}, {R::kTooLong, ""}, {R::kEnd, ""}}},
       }) {
    EXPECT_EQ(readAll(c.input), c.reads) << c.what;
  }
}

}  // namespace
}  // namespace kemu
