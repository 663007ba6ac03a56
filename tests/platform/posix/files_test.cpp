// Reading pasteboard files: the length decides before any byte is read, and nothing that is not
// a regular file is read or waited on.
#include "platform/posix/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace kemu::platform {
namespace {

namespace fs = std::filesystem;
using Status = FileRead::Status;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kemu-files-XXXXXX";
    dir = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir;
  std::unique_ptr<Files> files = makePosixFiles();
};

TEST_F(FilesTest, RegularFilesAreReadWholeUpToTheLimit) {
  const std::string content(1000, 'x');
  const std::string path = write("a.bin", content);
  struct Case {
    uint64_t max;
    Status status;
  } cases[] = {{1000, Status::kRead},
               {12000000, Status::kRead},
               {999, Status::kTooBig},
               {0, Status::kTooBig}};
  for (const Case& c : cases) {
    FileRead r = files->readFile(path, c.max);
    EXPECT_EQ(r.status, c.status) << c.max;
    EXPECT_EQ(r.size, 1000u) << c.max;
    EXPECT_EQ(r.bytes.size(), c.status == Status::kRead ? 1000u : 0u) << c.max;
  }
  const FileRead whole = files->readFile(path, 1000);
  EXPECT_EQ(std::string(whole.bytes.begin(), whole.bytes.end()), content);
}

TEST_F(FilesTest, OversizedFilesAreRefusedWithoutReadingThem) {
  // Sparse: 3 GB long, nothing on disk; reading it would take gigabytes of memory.
  const std::string path = dir + "/huge.bin";
  fs::resize_file(write("huge.bin", ""), uint64_t{3} << 30);
  FileRead r = files->readFile(path, 12000000);
  EXPECT_EQ(r.status, Status::kTooBig);
  EXPECT_EQ(r.size, uint64_t{3} << 30);
  EXPECT_TRUE(r.bytes.empty());
}

TEST_F(FilesTest, OddPathsAndSpecialFiles) {
  EXPECT_EQ(files->readFile(write("empty", ""), 10).status, Status::kRead);
  EXPECT_EQ(files->readFile(write("n\xff\xfe ame \n.txt", "hi"), 10).bytes.size(), 2u);
  fs::create_symlink(write("target", "abc"), dir + "/link");
  EXPECT_EQ(files->readFile(dir + "/link", 10).size, 3u);

  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir + "/folder");
  for (std::string path :
       {dir + "/folder", dir + "/missing", fifo, std::string("/dev/null"), std::string("/dev/zero"),
        std::string(""), dir + "/target" + std::string(1, '\0') + "x"}) {
    // A FIFO without a writer would block a plain open forever; the guard turns that into a
    // failure instead of a hung test.
    auto read = std::async(std::launch::async, [&] { return files->readFile(path, 1 << 20); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << path;
    EXPECT_EQ(read.get().status, Status::kUnreadable) << path;
  }
}

TEST_F(FilesTest, FilesWithoutReadPermissionAreUnreadable) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string path = write("secret", "x");
  chmod(path.c_str(), 0);
  EXPECT_EQ(files->readFile(path, 10).status, Status::kUnreadable);
}

}  // namespace
}  // namespace kemu::platform
