// The clipboard commands on a real X desktop, against a GTK 3 peer (clip_peer.c) both ways: text,
// files and images, data large enough to go in pieces, clearing and the change count, a hung
// owner, and the holder process that keeps the agent's contents after it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/base64.h"
#include "linux/gtk_peer.h"
#include "linux/x_clipboard.h"
#include "platform/imaging/imaging.h"
#include "support/bytes.h"
#include "support/harness.h"
#include "support/images.h"
#include "support/temp_dir.h"

namespace kemu::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

std::string display() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr ? name : "";
}

Options onDesktop() {
  return {.effectLog = false, .platformName = "linux", .environment = {"DISPLAY=" + display()}};
}

Json oneShot(const Json& request) {
  Finished done = runOneShot(request.dump(), onDesktop());
  EXPECT_EQ(done.status, 0) << done.err;
  auto lines = done.lines();
  return lines.size() == 1 ? lines[0] : Json();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

struct Read {
  int status;
  std::string out;
};

// A GTK reader, run to its end.
Read gtkRead(const std::vector<std::string>& args) {
  GtkPeer peer(args);
  int status = peer.finish();
  return {status, peer.out()};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LinuxClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display().empty()) GTEST_SKIP() << "DISPLAY is not set: no desktop to test on";
    x = XClipboard::open();
    ASSERT_TRUE(x) << "cannot open " << display();
    x->release();
  }

  void TearDown() override {
    if (!x) return;
    // A holder left by the test ends when the clipboard goes to no one.
    auto owner = x->ownerPid();
    x->release();
    if (owner && *owner != ::getpid()) {
      EXPECT_TRUE(eventually([&] { return !processRuns(*owner); }))
          << "the clipboard's last owner " << *owner << " is still running";
    }
  }

  // The process that owns the clipboard, when it is neither the test nor a peer of it.
  std::optional<pid_t> holder() {
    auto pid = x->ownerPid();
    if (!pid || *pid == ::getpid()) return std::nullopt;
    return pid;
  }

  std::unique_ptr<XClipboard> x;
  TempDir dir;
};

// --- Text ---

const std::vector<std::pair<std::string, std::string>> kTexts = {
    {"ascii", "plain words"},
    {"every width of UTF-8", "héllo 世界 🙂"},
    {"lines and tabs", "one\n\ttwo\r\nthree\n"},
    {"empty", ""},
};

TEST_F(LinuxClipboard, TextGoesBothWaysBetweenTheAgentAndGtk) {
  for (const auto& [name, text] : kTexts) {
    SCOPED_TRACE(name);
    // The one-shot agent has ended before GTK reads: its holder answers.
    EXPECT_EQ(oneShot({{"cmd", "clip_text"}, {"text", text}}), (Json{{"ok", true}}));
    auto data = dir.file("text");
    auto read = gtkRead({"get-data", "UTF8_STRING", data});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(fileText(data), text);

    GtkPeer owner({"set-text", text});
    ASSERT_TRUE(owner.owned());
    EXPECT_EQ(oneShot({{"cmd", "clip_get"}}), (Json{{"ok", true}, {"text", text}}));
  }
}

TEST_F(LinuxClipboard, TheAgentOffersTheCommonTextTargets) {
  Agent agent(onDesktop());
  ASSERT_EQ(agent.request({{"cmd", "clip_text"}, {"text", "café ✓"}})["ok"], true);

  EXPECT_EQ(lines(gtkRead({"get-targets"}).out),
            (std::vector<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "UTF8_STRING",
                                      "text/plain;charset=utf-8", "STRING"}));
  EXPECT_EQ(gtkRead({"get-text"}).out, "café ✓");
  // STRING is Latin-1: é is one byte, the check mark is outside it.
  auto latin1 = x->convert("STRING");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->type, "STRING");
  EXPECT_EQ(std::string(latin1->bytes.begin(), latin1->bytes.end()), "caf\xe9 ?");
  auto plain = x->convert("text/plain;charset=utf-8");
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->bytes.begin(), plain->bytes.end()), "café ✓");
  auto time = x->convert("TIMESTAMP");
  ASSERT_TRUE(time);
  EXPECT_EQ(time->type, "INTEGER");
  ASSERT_EQ(time->items.size(), 1u);
  EXPECT_NE(time->items[0], 0u);

  // Several targets in one request: a target it does not offer comes back refused alone.
  auto parts = x->multiple({"UTF8_STRING", "image/png", "TIMESTAMP"});
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 3u);
  ASSERT_TRUE((*parts)[0]);
  EXPECT_EQ(std::string((*parts)[0]->bytes.begin(), (*parts)[0]->bytes.end()), "café ✓");
  EXPECT_FALSE((*parts)[1]);
  ASSERT_TRUE((*parts)[2]);
  EXPECT_EQ((*parts)[2]->items, time->items);

  EXPECT_EQ(agent.request({{"cmd", "clip_types"}})["types"],
            Json::parse(R"(["public.utf8-plain-text", "text/plain;charset=utf-8", "STRING"])"));
}

TEST_F(LinuxClipboard, LargeTextGoesInPiecesBothWays) {
  std::string text;
  for (int i = 0; text.size() < 1500000; ++i) text += std::to_string(i) + " héllo 世界\n";
  {
    Agent agent(onDesktop());
    ASSERT_EQ(agent.request({{"cmd", "clip_text"}, {"text", text}})["ok"], true);
    // Served by the running agent...
    EXPECT_TRUE(gtkRead({"get-text"}).out == text);
    agent.closeInput();
    ASSERT_EQ(agent.wait(), 0);
  }
  // ...and by its holder once it has ended.
  ASSERT_TRUE(holder());
  EXPECT_TRUE(gtkRead({"get-text"}).out == text);

  auto path = dir.file("large.txt");
  writeFile(path, text);
  GtkPeer owner({"set-text-file", path});
  ASSERT_TRUE(owner.owned());
  auto reply = oneShot({{"cmd", "clip_get"}});
  EXPECT_TRUE(reply["text"] == text)
      << "got " << reply["text"].get<std::string>().size() << " bytes of " << text.size();
}

// --- Files ---

TEST_F(LinuxClipboard, FilesGoBothWaysAsFileUris) {
  const std::vector<std::string> paths = {
      dir.file("plain.txt"), dir.file("a folder/with space & ü #1.txt"), dir.file("100%;x=y?.bin")};
  for (size_t i = 0; i < paths.size(); ++i) writeFile(paths[i], "file " + std::to_string(i));

  EXPECT_EQ(oneShot({{"cmd", "clip_files"}, {"paths", paths}}), (Json{{"ok", true}}));
  EXPECT_EQ(lines(gtkRead({"get-uris"}).out), paths);
  EXPECT_EQ(lines(gtkRead({"get-targets"}).out),
            (std::vector<std::string>{"TARGETS", "TIMESTAMP", "MULTIPLE", "text/uri-list",
                                      "x-special/gnome-copied-files"}));
  auto gnome = x->convert("x-special/gnome-copied-files");
  ASSERT_TRUE(gnome);
  auto gnomeLines = lines(std::string(gnome->bytes.begin(), gnome->bytes.end()));
  ASSERT_EQ(gnomeLines.size(), 4u);
  EXPECT_EQ(gnomeLines[0], "copy");
  EXPECT_EQ(gnomeLines[1], "file://" + paths[0]);
  EXPECT_EQ(oneShot({{"cmd", "clip_types"}})["files"], paths);

  // A relative path is the agent's working folder's.
  EXPECT_EQ(oneShot({{"cmd", "clip_files"}, {"paths", {"sub/../rel.txt"}}}), (Json{{"ok", true}}));
  EXPECT_EQ(lines(gtkRead({"get-uris"}).out),
            (std::vector<std::string>{fs::current_path().string() + "/rel.txt"}));

  std::vector<std::string> args{"set-uris"};
  args.insert(args.end(), paths.begin(), paths.end());
  GtkPeer owner(args);
  ASSERT_TRUE(owner.owned());
  Json types = oneShot({{"cmd", "clip_types"}});
  EXPECT_EQ(types["files"], paths);
  EXPECT_EQ(types["types"], Json::parse(R"(["public.file-url", "x-special/gnome-copied-files",
                                             "public.utf8-plain-text"])"));
  const std::string first = "file 0";
  EXPECT_EQ(oneShot({{"cmd", "clip_media"}}),
            (Json{{"ok", true},
                  {"name", "plain.txt"},
                  {"bytes", first.size()},
                  {"b64", base64(Bytes(first.begin(), first.end()))},
                  {"from", "file"}}));
}

TEST_F(LinuxClipboard, FilesOfAGnomeFileManagerAloneAreRead) {
  const std::string path = dir.file("only gnome.txt");
  writeFile(path, "x");
  writeFile(dir.file("gnome"), "cut\nfile://" + path.substr(0, path.find(' ')) + "%20gnome.txt");
  GtkPeer owner({"set-data", "x-special/gnome-copied-files", dir.file("gnome")});
  ASSERT_TRUE(owner.owned());
  Json types = oneShot({{"cmd", "clip_types"}});
  EXPECT_EQ(types["files"], Json::array({path}));
  EXPECT_EQ(types["types"], Json::array({"x-special/gnome-copied-files"}));
}

// --- Images ---

Bytes noisyPng(int64_t width, int64_t height) {
  platform::Image image{.width = width, .height = height};
  image.rgba.resize(static_cast<size_t>(width * height * 4));
  std::mt19937 noise(3);
  for (size_t i = 0; i < image.rgba.size(); ++i) {
    image.rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(noise());
  }
  return *platform::makeImaging()->encodePng(image);
}

TEST_F(LinuxClipboard, ImagesOfAGtkOwnerComeBackAsJpeg) {
  auto imaging = platform::makeImaging();
  const Bytes bigPng = noisyPng(1024, 1000);
  ASSERT_GT(bigPng.size(), 3000000u);
  struct Case {
    std::string name;
    std::vector<std::string> peer;
    Bytes file;
    std::string from;
    int64_t width, height;
  };
  const std::vector<Case> cases = {
      {"a 3 MB PNG, in pieces", {"set-data", "image/png"}, bigPng, "public.png", 1024, 1000},
      {"JPEG",
       {"set-data", "image/jpeg"},
       *imaging->encodeJpeg(filled(40, 30, 9, 99, 199), 0.9),
       "public.jpeg",
       40,
       30},
      {"TIFF",
       {"set-data", "image/tiff"},
       tinyTiff(3, 2, std::vector<uint8_t>(18, 77)),
       "public.tiff",
       3,
       2},
      // GTK's own image copy offers every format gdk-pixbuf writes, PNG first.
      {"a GTK pixbuf",
       {"set-image"},
       *imaging->encodePng(filled(64, 48, 250, 0, 0)),
       "public.png",
       64,
       48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir.file("image");
    writeFile(path, c.file);
    auto args = c.peer;
    args.push_back(path);
    GtkPeer owner(args);
    ASSERT_TRUE(owner.owned());
    Json reply = oneShot({{"cmd", "clip_media"}});
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["from"], c.from);
    EXPECT_EQ(reply["name"], "photo.jpg");
    EXPECT_EQ(reply["pw"], c.width);
    EXPECT_EQ(reply["ph"], c.height);
    Bytes jpeg = fromBase64(reply.value("b64", ""));
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xff);
    EXPECT_EQ(jpeg[1], 0xd8);
    EXPECT_EQ(reply["bytes"], jpeg.size());
  }
}

TEST_F(LinuxClipboard, TypesOfAnImageOwnerUseThePlatformNames) {
  auto path = dir.file("tiny.png");
  writeFile(path, *platform::makeImaging()->encodePng(filled(2, 2, 1, 2, 3)));
  GtkPeer owner({"set-data", "image/png", path, "image/tiff", path, "application/x-kemu", path});
  ASSERT_TRUE(owner.owned());
  Json reply = oneShot({{"cmd", "clip_types"}});
  EXPECT_EQ(reply["types"], Json::parse(R"(["public.png", "public.tiff", "application/x-kemu"])"));
  EXPECT_EQ(reply["files"], Json::array());
  EXPECT_EQ(oneShot({{"cmd", "clip_get"}})["text"], "");
}

// --- Clearing and the change count ---

TEST_F(LinuxClipboard, ClearEmptiesTheClipboardAndEveryChangeCounts) {
  Agent agent(onDesktop());
  auto count = [&] { return agent.request({{"cmd", "clip_types"}})["count"].get<int64_t>(); };
  const int64_t start = count();
  ASSERT_EQ(agent.request({{"cmd", "clip_text"}, {"text", "x"}})["ok"], true);
  const int64_t written = count();
  EXPECT_GT(written, start);
  const int64_t cleared = agent.request({{"cmd", "clip_clear"}})["count"];
  const int64_t again = agent.request({{"cmd", "clip_clear"}})["count"];
  EXPECT_GT(cleared, written);
  EXPECT_GT(again, cleared);
  EXPECT_FALSE(x->hasOwner());
  EXPECT_EQ(gtkRead({"get-text"}).status, 1);

  // Another application's copy counts too, and the agent's clear takes it away.
  GtkPeer owner({"set-text", "theirs"});
  ASSERT_TRUE(owner.owned());
  EXPECT_GT(count(), again);
  agent.request({{"cmd", "clip_clear"}});
  EXPECT_EQ(owner.finish(), 0) << "the peer still owns the clipboard";
  EXPECT_EQ(agent.request({{"cmd", "clip_get"}}), (Json{{"ok", true}, {"text", ""}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_media"}}),
            (Json{{"ok", false}, {"error", "empty"}, {"name", ""}, {"types", Json::array()}}));

  // It owned nothing at its end: nothing is handed over.
  agent.closeInput();
  ASSERT_EQ(agent.wait(), 0);
  EXPECT_FALSE(x->hasOwner());
}

// --- The holder ---

TEST_F(LinuxClipboard, AOneShotWriteIsKeptByAHolderUntilAnotherOwnerTakesIt) {
  ASSERT_EQ(oneShot({{"cmd", "clip_text"}, {"text", "kept"}}), (Json{{"ok", true}}));
  auto pid = holder();
  ASSERT_TRUE(pid);
  EXPECT_TRUE(processRuns(*pid));
  EXPECT_EQ(gtkRead({"get-text"}).out, "kept");

  // Detached: a session of its own, and nothing of the agent's open (a controller reading the
  // agent's output would wait for the holder's end otherwise).
  EXPECT_EQ(::getsid(*pid), *pid);
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(*pid) + "/fd")) {
    const std::string fd = entry.path().filename();
    const std::string target = fs::read_symlink(entry.path());
    SCOPED_TRACE("fd " + fd + " -> " + target);
    if (fd == "0" || fd == "1" || fd == "2") {
      EXPECT_EQ(target, "/dev/null");
    } else {
      EXPECT_EQ(target.rfind("socket:", 0), 0u);
    }
  }

  GtkPeer owner({"set-text", "taken"});
  ASSERT_TRUE(owner.owned());
  EXPECT_TRUE(eventually([&] { return !processRuns(*pid); })) << "the holder outlived its turn";
  EXPECT_EQ(x->ownerPid(), owner.pid());
  EXPECT_EQ(gtkRead({"get-text"}).out, "taken");
}

TEST_F(LinuxClipboard, NoHolderOutlivesAClearOrANewerWrite) {
  ASSERT_EQ(oneShot({{"cmd", "clip_text"}, {"text", "first"}}), (Json{{"ok", true}}));
  auto first = holder();
  ASSERT_TRUE(first);
  ASSERT_EQ(oneShot({{"cmd", "clip_files"}, {"paths", {"/second"}}}), (Json{{"ok", true}}));
  auto second = holder();
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(eventually([&] { return !processRuns(*first); }));
  EXPECT_EQ(lines(gtkRead({"get-uris"}).out), std::vector<std::string>{"/second"});

  EXPECT_EQ(oneShot({{"cmd", "clip_clear"}})["ok"], true);
  EXPECT_TRUE(eventually([&] { return !processRuns(*second); }));
  EXPECT_FALSE(x->hasOwner());
  EXPECT_EQ(gtkRead({"get-targets"}).status, 1);
}

TEST_F(LinuxClipboard, LineModeHandsOverAtItsEndOnlyWhatItStillOwns) {
  {
    Agent agent(onDesktop());
    ASSERT_EQ(agent.request({{"cmd", "clip_text"}, {"text", "at the end"}})["ok"], true);
    agent.closeInput();
    ASSERT_EQ(agent.wait(), 0);
  }
  auto pid = holder();
  ASSERT_TRUE(pid);
  EXPECT_EQ(gtkRead({"get-text"}).out, "at the end");

  Agent agent(onDesktop());
  ASSERT_EQ(agent.request({{"cmd", "clip_text"}, {"text", "overtaken"}})["ok"], true);
  EXPECT_TRUE(eventually([&] { return !processRuns(*pid); }));
  GtkPeer owner({"set-text", "the peer's"});
  ASSERT_TRUE(owner.owned());
  agent.closeInput();
  ASSERT_EQ(agent.wait(), 0);
  EXPECT_EQ(x->ownerPid(), owner.pid());
  EXPECT_EQ(gtkRead({"get-text"}).out, "the peer's");
}

TEST_F(LinuxClipboard, AnAgentEndedByASignalStillHandsItsTextOver) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Agent agent(onDesktop());
    const std::string text = "kept through signal " + std::to_string(sig);
    ASSERT_EQ(agent.request({{"cmd", "clip_text"}, {"text", text}})["ok"], true);
    agent.signal(sig);
    ASSERT_EQ(agent.wait(), 128 + sig);
    EXPECT_FALSE(agent.killedBySignal());
    auto pid = holder();
    ASSERT_TRUE(pid) << "no holder took the clipboard over";
    EXPECT_EQ(gtkRead({"get-text"}).out, text);
  }
}

// --- A hung owner ---

TEST_F(LinuxClipboard, AHungOwnerLeavesTheClipboardEmptyNotTheAgentStuck) {
  GtkPeer owner({"set-text", "frozen"});
  ASSERT_TRUE(owner.owned());
  ::kill(owner.pid(), SIGSTOP);

  Agent agent(onDesktop());
  EXPECT_EQ(agent.request({{"cmd", "clip_get"}}), (Json{{"ok", true}, {"text", ""}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_media"}})["error"], "empty");
  EXPECT_EQ(agent.request({{"cmd", "clip_types"}})["types"], Json::array());
  // Taking the clipboard needs nothing of the old owner.
  EXPECT_EQ(agent.request({{"cmd", "clip_text"}, {"text", "alive"}}), (Json{{"ok", true}}));
  EXPECT_EQ(agent.request({{"cmd", "clip_get"}})["text"], "alive");

  ::kill(owner.pid(), SIGCONT);
  EXPECT_EQ(owner.finish(), 0) << "the woken peer did not see it lost the clipboard";
  EXPECT_EQ(gtkRead({"get-text"}).out, "alive");
}

}  // namespace
}  // namespace kemu::testing
