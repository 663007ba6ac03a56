// The pasteboard commands end to end on the simulated desktop, grouped by command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/base64.h"
#include "platform/imaging/imaging.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/images.h"
#include "support/scene.h"

namespace kemu::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Json withPasteboard(Json pasteboard) {
  Json s = scene::desktop();
  s["pasteboard"] = std::move(pasteboard);
  return s;
}

Json request(const Json& pasteboard, Json req) {
  Agent agent({.scene = withPasteboard(pasteboard)});
  return agent.request(std::move(req));
}

class ClipMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kemu-clip-XXXXXX";
    dir = mkdtemp(pattern);
    auto imaging = platform::makeImaging();
    png = *imaging->encodePng(filled(30, 20, 200, 100, 0));
    jpeg = *imaging->encodeJpeg(filled(12, 10, 0, 100, 200), 0.9);
    tiff = tinyTiff(2, 1, {1, 2, 3, 4, 5, 6});
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string file(const std::string& name, size_t size) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'k');
    return path;
  }
  static Json data(const Bytes& bytes) { return {{"b64", base64(bytes)}}; }
  Json media(Json pasteboard, Json req = {{"cmd", "clip_media"}}) {
    return request(pasteboard, std::move(req));
  }

  std::string dir;
  Bytes png, jpeg, tiff;
};

TEST(ClipTextTest, ClearsThenWritesTheText) {
  Agent agent({.scene = withPasteboard({{"text", "old"}, {"types", {"public.utf8-plain-text"}}})});
  EXPECT_EQ(agent.request({{"cmd", "clip_text"}, {"text", "你好 👋"}}), (Json{{"ok", true}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_get"}})["text"], "你好 👋");
  // Absent or mistyped text puts the empty string.
  EXPECT_EQ(agent.request({{"cmd", "clip_text"}, {"text", 5}}), (Json{{"ok", true}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_get"}})["text"], "");
  auto rows = agent.effects("pasteboard");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["op"], "clear");
  EXPECT_EQ(rows[1]["value"], "你好 👋");
  EXPECT_EQ(rows[3]["value"], "");
}

TEST(ClipTextTest, ARefusedWriteAnswersFalseAndLeavesThePasteboardCleared) {
  Agent agent({.scene = withPasteboard(
                   {{"text", "old"}, {"types", {"public.utf8-plain-text"}}, {"write", false}})});
  EXPECT_EQ(agent.request({{"cmd", "clip_text"}, {"text", "new"}}), (Json{{"ok", false}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_files"}, {"paths", {"/tmp/a"}}}), (Json{{"ok", false}}));
  Json types = agent.request({{"cmd", "clip_types"}});
  EXPECT_EQ(types["types"], Json::array());
  EXPECT_EQ(agent.request({{"cmd", "clip_get"}})["text"], "");
}

TEST(ClipFilesTest, WritesTheGivenPathsInOrderRelativeOnesAgainstTheWorkingFolder) {
  Agent agent({.scene = scene::desktop()});
  EXPECT_EQ(agent.request({{"cmd", "clip_files"}, {"paths", {"/tmp/b.txt", "/tmp/a b/c.png"}}}),
            (Json{{"ok", true}}));
  Json types = agent.request({{"cmd", "clip_types"}});
  EXPECT_EQ(types["files"], (Json{"/tmp/b.txt", "/tmp/a b/c.png"}));
  EXPECT_EQ(types["types"], (Json{"public.file-url"}));
  agent.request({{"cmd", "clip_files"}, {"paths", {"rel.txt"}}});
  Json files = agent.request({{"cmd", "clip_types"}})["files"];
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].get<std::string>().front(), '/');
}

TEST(ClipFilesTest, AbsentEmptyOrMistypedPathsWriteAnEmptyList) {
  for (Json req :
       {Json{{"cmd", "clip_files"}}, Json{{"cmd", "clip_files"}, {"paths", Json::array()}},
        Json{{"cmd", "clip_files"}, {"paths", {"/tmp/a", 7}}}}) {
    Agent agent(
        {.scene = withPasteboard({{"files", {"/tmp/old"}}, {"types", {"public.file-url"}}})});
    EXPECT_EQ(agent.request(req), (Json{{"ok", true}})) << req;
    auto rows = agent.effects("pasteboard");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["value"], Json::array()) << req;
  }
}

TEST(ClipGetTest, AnswersTheTextOrEmpty) {
  EXPECT_EQ(request({{"text", "hi"}, {"types", {"public.utf8-plain-text"}}}, {{"cmd", "clip_get"}}),
            (Json{{"ok", true}, {"text", "hi"}}));
  EXPECT_EQ(request({{"types", {"public.png"}}, {"data", {{"public.png", {{"b64", "AAAA"}}}}}},
                    {{"cmd", "clip_get"}}),
            (Json{{"ok", true}, {"text", ""}}));
}

TEST(ClipClearTest, EachClearingRaisesTheCount) {
  Agent agent({.scene = withPasteboard({{"count", 41}, {"text", "x"}})});
  EXPECT_EQ(agent.request({{"cmd", "clip_clear"}}), (Json{{"ok", true}, {"count", 42}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_clear"}}), (Json{{"ok", true}, {"count", 43}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_get"}})["text"], "");
}

TEST(ClipTypesTest, ListsCountTypesAndFilesWithoutChangingThem) {
  Json board = {
      {"count", 7}, {"types", {"public.file-url", "public.png"}}, {"files", {"/tmp/x.txt"}}};
  Agent agent({.scene = withPasteboard(board)});
  Json expected = {{"ok", true},
                   {"count", 7},
                   {"types", {"public.file-url", "public.png"}},
                   {"files", {"/tmp/x.txt"}}};
  EXPECT_EQ(agent.request({{"cmd", "clip_types"}}), expected);
  EXPECT_EQ(agent.request({{"cmd", "clip_types"}}), expected);
  EXPECT_EQ(request(Json::object(), {{"cmd", "clip_types"}}),
            (Json{{"ok", true}, {"count", 0}, {"types", Json::array()}, {"files", Json::array()}}));
}

TEST_F(ClipMediaTest, FilesAreReturnedWholeUpToTheLimit) {
  const std::string big = file("big.bin", 5000000);
  Json reply = media({{"files", {big}}, {"types", {"public.file-url"}}});
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["from"], "file");
  EXPECT_EQ(reply["name"], "big.bin");
  EXPECT_EQ(reply["bytes"], 5000000);
  EXPECT_EQ(fromBase64(reply["b64"]).size(), 5000000u);

  struct Case {
    Json max;
    bool ok;
  } cases[] = {{1000, false}, {4999999, false}, {5000000, true}, {5000000.0, true},
               {-1, false},   {"1000", true},   {1000.5, true}};
  for (const Case& c : cases) {
    Json r = media({{"files", {big}}}, {{"cmd", "clip_media"}, {"max", c.max}});
    EXPECT_EQ(r["ok"], c.ok) << c.max;
    EXPECT_EQ(r["bytes"], 5000000) << c.max;
    EXPECT_EQ(r["name"], "big.bin") << c.max;
    if (!c.ok) {
      EXPECT_EQ(
          r, (Json{{"ok", false}, {"error", "too_big"}, {"bytes", 5000000}, {"name", "big.bin"}}));
    }
  }
  // Only the first file counts, and a file wins over the images beside it.
  Json first = media({{"files", {file("a.txt", 3), big}}, {"data", {{"public.png", data(png)}}}});
  EXPECT_EQ(
      first,
      (Json{{"ok", true}, {"name", "a.txt"}, {"bytes", 3}, {"b64", "a2tr"}, {"from", "file"}}));
}

TEST_F(ClipMediaTest, AHugeFileIsRefusedWithoutBeingRead) {
  const std::string path = file("huge.iso", 0);
  fs::resize_file(path, uint64_t{6} << 30);  // sparse: reading it whole would need 6 GB
  EXPECT_EQ(media({{"files", {path}}}), (Json{{"ok", false},
                                              {"error", "too_big"},
                                              {"bytes", uint64_t{6} << 30},
                                              {"name", "huge.iso"}}));
}

TEST_F(ClipMediaTest, UnreadableFilesFallBackToImages) {
  fs::create_directory(dir + "/Folder");
  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (std::string path :
       {dir + "/Folder", dir + "/Folder/", dir + "/missing.txt", fifo, std::string("/dev/zero")}) {
    std::string name =
        fs::path(path).parent_path() == fs::path(dir + "/Folder") && path.back() == '/'
            ? "Folder"
            : fs::path(path).filename().string();
    Json alone = media({{"files", {path}}, {"types", {"public.file-url"}}});
    EXPECT_EQ(alone, (Json{{"ok", false},
                           {"error", "file_unreadable"},
                           {"name", name},
                           {"types", {"public.file-url"}}}))
        << path;
    Json beside = media({{"files", {path}}, {"data", {{"public.png", data(png)}}}});
    EXPECT_EQ(beside["from"], "public.png") << path;
  }
}

TEST_F(ClipMediaTest, ImagesComeBackAsJpegInTypeOrder) {
  auto imaging = platform::makeImaging();
  struct Case {
    const char* name;
    Json data;
    std::string from;
    int64_t width, height;
  } cases[] = {
      {"png before tiff",
       {{"public.tiff", data(tiff)}, {"public.png", data(png)}},
       "public.png",
       30,
       20},
      {"tiff alone", {{"public.tiff", data(tiff)}}, "public.tiff", 2, 1},
      {"jpeg before tiff",
       {{"public.jpeg", data(jpeg)}, {"public.tiff", data(tiff)}},
       "public.jpeg",
       12,
       10},
      {"broken png skipped",
       {{"public.png", data(Bytes(png.begin(), png.end() - 30))}, {"public.tiff", data(tiff)}},
       "public.tiff",
       2,
       1},
      {"png data that is a tiff", {{"public.png", data(tiff)}}, "public.png", 2, 1},
  };
  for (const Case& c : cases) {
    Json reply = media({{"data", c.data}});
    ASSERT_EQ(reply["ok"], true) << c.name;
    EXPECT_EQ(reply["from"], c.from) << c.name;
    EXPECT_EQ(reply["name"], "photo.jpg") << c.name;
    EXPECT_EQ(reply["pw"], c.width) << c.name;
    EXPECT_EQ(reply["ph"], c.height) << c.name;
    Bytes jpegBytes = fromBase64(reply["b64"]);
    EXPECT_EQ(reply["bytes"], jpegBytes.size()) << c.name;
    ASSERT_GE(jpegBytes.size(), 3u);
    EXPECT_EQ(Bytes(jpegBytes.begin(), jpegBytes.begin() + 3), (Bytes{0xFF, 0xD8, 0xFF})) << c.name;
    platform::ImagePtr back = imaging->decode(jpegBytes);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->width, c.width) << c.name;
  }
  // The size limit is for files only.
  EXPECT_EQ(
      media({{"data", {{"public.png", data(png)}}}}, {{"cmd", "clip_media"}, {"max", 1}})["ok"],
      true);
}

TEST_F(ClipMediaTest, NothingUsableAnswersEmptyWithTheTypes) {
  std::string text = "not a picture";
  Bytes forged = tinyTiff(100000, 100000, Bytes(64, 1));
  Json types = {"public.utf8-plain-text", "public.png", "public.jpeg", "public.tiff"};
  Json reply = media({{"types", types},
                      {"text", "hello"},
                      {"data",
                       {{"public.png", data(Bytes(text.begin(), text.end()))},
                        {"public.jpeg", data(Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2))},
                        {"public.tiff", data(forged)}}}});
  EXPECT_EQ(reply, (Json{{"ok", false}, {"error", "empty"}, {"name", ""}, {"types", types}}));
  EXPECT_EQ(
      media({{"types", {"public.utf8-plain-text"}}, {"text", "hello"}}),
      (Json{
          {"ok", false}, {"error", "empty"}, {"name", ""}, {"types", {"public.utf8-plain-text"}}}));
}

}  // namespace
}  // namespace kemu::testing
