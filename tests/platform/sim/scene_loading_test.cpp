// Scenes that break the format stop the agent with one line naming the key; good ones load with
// the documented defaults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "audio/wav.h"
#include "platform/imaging/imaging.h"
#include "support/harness.h"
#include "support/images.h"
#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::platform::sim::testing {
namespace {

using kemu::testing::InProcess;
using kemu::testing::loadError;
namespace scene = kemu::testing::scene;

TEST(SceneLoading, FaultsNameTheKeyPath) {
  Json app = scene::wechat();
  struct Case {
    Json scene;
    std::string path;
  };
  std::vector<Case> cases{
      {Json{{"os", 14}}, "os"},
      {Json{{"trusted", "yes"}}, "trusted"},
      {Json{{"screen", {{"granted", 1}}}}, "screen.granted"},
      {Json{{"screens", {{{"frame", {0, 0, 1440}}}}}}, "screens[0].frame"},
      {Json{{"pointer", {1}}}, "pointer"},
      {Json{{"focus", "501"}}, "focus"},
      {Json{{"apps", {{{"pid", "501"}}}}}, "apps[0].pid"},
      {Json{{"apps", {{{"pid", 1.5}}}}}, "apps[0].pid"},
      {Json{{"apps", {{{"bundle", "x"}}}}}, "apps[0].pid"},
      {Json{{"apps", {app, app}}}, "apps[1].pid"},
      {Json{{"apps", {{{"pid", 1}, {"activation", "sometimes"}}}}}, "apps[0].activation"},
      {Json{{"apps", {{{"pid", 1}, {"ax", {{"children", {{{"AXRole", Json::object()}}}}}}}}}},
       "apps[0].ax.children[0].AXRole"},
      {Json{{"apps", {{{"pid", 1}, {"ax", {{"children", {{{"id", "a"}}, {{"id", "a"}}}}}}}}}},
       "apps[0].ax.children[1].id"},
      {Json{{"apps", {{{"pid", 1}, {"ax", {{"AXParent", scene::ref("nowhere")}}}}}}},
       "apps[0].ax.AXParent.ref"},
      {Json{{"apps", {{{"pid", 1}, {"ax", {{"actions", "AXPress"}}}}}}}, "apps[0].ax.actions"},
      {Json{{"windows", {{{"image", {{"fill", {1, 2}}}}}}}}, "windows[0].image.fill"},
      {Json{{"windows", {{{"capture_delay", "soon"}}}}}, "windows[0].capture_delay"},
      {Json{{"windows", {{{"kCGWindowNumber", 1}}, {{"kCGWindowNumber", 1}}}}},
       "windows[1].kCGWindowNumber"},
      {Json{{"windows", {{{"ocr", {{"zh-Hans", {{{"t", 5}}}}}}}}}}, "windows[0].ocr.zh-Hans[0].t"},
      {Json{{"shareable", {{"delay", "x"}}}}, "shareable.delay"},
      {Json{{"pasteboard", {{"count", "1"}}}}, "pasteboard.count"},
      {Json{{"pasteboard", {{"data", {{"public.png", {{"b64", "!!"}}}}}}}},
       "pasteboard.data.public.png.b64"},
      {Json{{"audio", {{"mute", "no"}}}}, "audio.mute"},
      {Json{{"audio", {{"clips", {{{"wav", "missing.wav"}}}}}}}, "audio.clips[0].wav"},
      {Json{{"timeline", {{{"t", "1"}}}}}, "timeline[0].t"},
      {Json{{"timeline", {{{"t", 1}, {"do", {{{"op", "explode"}}}}}}}}, "timeline[0].do[0].op"},
      {Json{{"rules", {{{"on", {{"tap", 1}}}}}}}, "rules[0].on"},
      {Json{{"rules", {{{"on", {{"key", 36}, {"to", 1.5}}}}}}}, "rules[0].on.to"},
      {Json{{"rules", {{{"on", {{"open", 1}}}, {"once", 1}}}}}, "rules[0].once"},
      {Json{{"rules",
             {{{"on", {{"open", 1}}},
               {"do", {{{"op", "add"}, {"parent", "x"}, {"el", {{"id", 7}}}}}}}}}},
       "rules[0].do[0].el.id"},
  };
  for (const auto& c : cases) {
    std::string error = loadError(c.scene);
    EXPECT_NE(error.find("scene: " + c.path + ": "), std::string::npos)
        << c.scene.dump() << " gave: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// A folder with the media files a scene may name: good and broken ones.
class SceneFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kemu-scene-files-XXXXXX";
    dir = mkdtemp(pattern);
    auto png = platform::makeImaging()->encodePng(kemu::testing::filled(4, 3, 10, 20, 30));
    write("good.png", *png);
    write("broken.png", std::vector<uint8_t>(png->begin(), png->begin() + png->size() / 2));
    std::vector<uint8_t> pcm(3200, 0);
    write("good.wav", *audio::wav(pcm));
    std::ofstream(dir + "/notes.txt") << "notes";
    std::filesystem::create_directory(dir + "/sub");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  std::string dir;
};

Json windowWithImage(Json image) {
  Json w = scene::window(101, 1, {0, 0, 10, 10});
  w["image"] = std::move(image);
  return w;
}

TEST_F(SceneFiles, FaultsGiveOneExactLine) {
  const Json el = scene::withId(scene::element("AXGroup"), "g");
  const Json app = scene::app(1, "a", "A", {el});
  auto with = [&](const char* key, Json value) {
    Json s = scene::desktop({app});
    s[key] = std::move(value);
    return s;
  };
  auto rules = [&](Json on, std::vector<Json> ops = {}) {
    return with("rules", Json::array({scene::rule(std::move(on), std::move(ops))}));
  };
  auto timeline = [&](Json op) { return with("timeline", Json::array({scene::at(1, {op})})); };
  struct Case {
    Json scene;
    std::string line;  // after "scene: "
  };
  const std::vector<Case> cases{
      // Slips: a case difference, or one or two edits depending on the key's length.
      {Json{{"apps", {{{"pid", 1}, {"activaton", "obey"}}}}},
       R"(apps[0].activaton: unknown key (did you mean "activation"?))"},
      {Json{{"Windows", Json::array()}}, R"(Windows: unknown key (did you mean "windows"?))"},
      {Json{{"window", Json::array()}}, R"(window: unknown key (did you mean "windows"?))"},
      {Json{{"screen", {{"grantd", true}}}},
       R"(screen.grantd: unknown key (did you mean "granted"?))"},
      {Json{{"screens", {{{"scael", 2}}}}},
       R"(screens[0].scael: unknown key (did you mean "scale"?))"},
      {Json{{"shareable", {{"dely", 1}}}},
       R"(shareable.dely: unknown key (did you mean "delay"?))"},
      {Json{{"apps", {{{"pid", 1}, {"activation", {{"aftr", 2}}}}}}},
       R"(apps[0].activation.aftr: unknown key (did you mean "after"?))"},
      {Json{{"apps", {{{"pid", 1}, {"ax", {{"chidren", Json::array()}}}}}}},
       R"(apps[0].ax.chidren: unknown key (did you mean "children"?))"},
      {Json{{"apps", {{{"pid", 1}, {"ax", {{"children", {{{"Id", "x"}}}}}}}}}},
       R"(apps[0].ax.children[0].Id: unknown key (did you mean "id"?))"},
      {Json{{"windows", {{{"kCGWindowNumbr", 1}}}}},
       R"(windows[0].kCGWindowNumbr: unknown key (did you mean "kCGWindowNumber"?))"},
      {Json{{"windows", {{{"kcgwindowlayer", 0}}}}},
       R"(windows[0].kcgwindowlayer: unknown key (did you mean "kCGWindowLayer"?))"},
      {Json{{"windows", {{{"image", {{"fil", {1, 2, 3}}}}}}}},
       R"(windows[0].image.fil: unknown key (did you mean "fill"?))"},
      {Json{{"windows", {{{"ocr", {{"zh-Hans", {{{"t", "a"}, {"C", 0.5}}}}}}}}}},
       R"(windows[0].ocr.zh-Hans[0].C: unknown key (did you mean "c"?))"},
      {Json{{"pasteboard", {{"typs", Json::array()}}}},
       R"(pasteboard.typs: unknown key (did you mean "types"?))"},
      {Json{{"audio", {{"setup_dealy", 1}}}},
       R"(audio.setup_dealy: unknown key (did you mean "setup_delay"?))"},
      {Json{{"audio", {{"clips", {{{"tone", {{"amps", 1}}}}}}}}},
       R"(audio.clips[0].tone.amps: unknown key (did you mean "amp"?))"},
      {Json{{"timeline", {{{"T", 1}}}}}, R"(timeline[0].T: unknown key (did you mean "t"?))"},
      {Json{{"rules", {{{"on", {{"open", 1}}}, {"Once", true}}}}},
       R"(rules[0].Once: unknown key (did you mean "once"?))"},
      {rules({{"actoin", "AXPress"}}),
       R"(rules[0].on.actoin: unknown key (did you mean "action"?))"},
      {rules({{"key", 36}, {"if", {{"ell", "g"}}}}),
       R"(rules[0].on.if.ell: unknown key (did you mean "el"?))"},
      {timeline({{"op", "add"}, {"parnet", "g"}, {"el", scene::element("AXButton")}}),
       R"(timeline[0].do[0].parnet: unknown key (did you mean "parent"?))"},
      {timeline({{"Op", "log"}, {"text", "x"}}),
       R"(timeline[0].do[0].Op: unknown key (did you mean "op"?))"},
      {timeline({{"op", "log"}, {"txt", "x"}}),
       R"(timeline[0].do[0].txt: unknown key (did you mean "text"?))"},
      {timeline({{"op", "window"}, {"set", {{"imag", "good.png"}}}}),
       R"(timeline[0].do[0].set.imag: unknown key (did you mean "image"?))"},
      // Ids that nothing defines.
      {rules({{"action", "AXPress"}, {"el", "nobody"}}),
       R"(rules[0].on.el: no element has the id "nobody")"},
      {rules({{"key", 36}, {"if", {{"el", "nobody"}, {"AXFocused", true}}}}),
       R"(rules[0].on.if.el: no element has the id "nobody")"},
      {rules({{"open", 1}}, {scene::removeOp("nobody")}),
       R"(rules[0].do[0].el: no element has the id "nobody")"},
      {timeline(scene::addOp("nobody", scene::element("AXButton"))),
       R"(timeline[0].do[0].parent: no element has the id "nobody")"},
      {timeline(scene::attrOp("nobody", "AXValue", 1)),
       R"(timeline[0].do[0].el: no element has the id "nobody")"},
      // Media files that are missing, broken or not files.
      {Json{{"windows", {windowWithImage("missing.png")}}},
       "windows[0].image: cannot read " + dir + "/missing.png"},
      {Json{{"windows", {windowWithImage("broken.png")}}},
       "windows[0].image: " + dir + "/broken.png is not a PNG, JPEG or TIFF image"},
      {Json{{"windows", {windowWithImage("sub")}}},
       "windows[0].image: " + dir + "/sub is a folder, not a file"},
      {timeline({{"op", "window"}, {"set", windowWithImage("notes.txt")}}),
       "timeline[0].do[0].set.image: " + dir + "/notes.txt is not a PNG, JPEG or TIFF image"},
      {Json{{"pasteboard", {{"data", {{"public.png", "notes.txt"}}}}}},
       "pasteboard.data.public.png: " + dir + "/notes.txt is not a PNG, JPEG or TIFF image"},
      {Json{{"pasteboard", {{"data", {{"public.rtf", "missing.rtf"}}}}}},
       "pasteboard.data.public.rtf: cannot read " + dir + "/missing.rtf"},
      {Json{{"audio", {{"clips", {{{"wav", "good.png"}}}}}}},
       "audio.clips[0].wav: " + dir + "/good.png is not a 16-bit PCM wav file"},
      {Json{{"audio", {{"clips", {{{"wav", "/dev/zero"}}}}}}},
       "audio.clips[0].wav: cannot read /dev/zero"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loadError(c.scene, dir), "scene: " + c.line) << c.scene.dump();
  }
}

TEST_F(SceneFiles, NearMissesThatAreNoSlipsAndGoodFilesLoad) {
  Json wechat = scene::wechat(501, {scene::withId(scene::element("AXGroup"), "g")});
  wechat["mood"] = 1;                                   // far from every app key
  wechat["ax"]["AXRoel"] = "attribute names are free";  // an attribute, never a slip
  Json win = windowWithImage("good.png");
  win["kCGWindowIsOnscreen"] = true;  // a real window-list key
  win["kCGWindowSharingState"] = 1;
  win["ocr"] = {{"zh-Hans", {{{"t", "a"}, {"x", 1}}}}};  // a one-letter key: case only
  Json s = scene::desktop({wechat}, {win});
  s["colour"] = "blue";
  s["idel"] = 3;  // two edits from a four-letter key
  s["pasteboard"] = {{"data", {{"public.png", "good.png"}, {"public.rtf", "notes.txt"}}},
                     {"files", {"missing.txt"}}};  // files are the agent's to read, or not
  s["audio"] = {{"clips", {{{"wav", "good.wav"}}}}};
  s["rules"] = Json::array({scene::rule(
      {{"key", 36}, {"if", {{"el", "later"}, {"AXFocused", true}}}}, {scene::removeOp("later")})});
  s["timeline"] =
      Json::array({scene::at(1, {scene::addOp("g", scene::withId(scene::button("B"), "later"))})});
  EXPECT_EQ(loadError(s, dir), "");
}

// Scene text with an element tree or an attribute value nested `levels` deep.
std::string nestedScene(bool elements, int levels) {
  std::string inner;
  for (int i = 0; i < levels; ++i) inner += elements ? R"({"AXRole":"AXGroup","children":[)" : "[";
  for (int i = 0; i < levels; ++i) inner += elements ? "]}" : "]";
  std::string ax = elements ? R"({"children":[)" + inner + "]}" : R"({"AXList":)" + inner + "}";
  return R"({"apps":[{"pid":501,"ax":)" + ax + "}]}";
}

TEST(SceneLoading, NestingDeeperThan2500LevelsIsAFaultNotACrash) {
  struct Case {
    bool elements;
    int levels;
    bool loads;
  };
  // An element is two levels: its object and its children.
  const Case cases[] = {{true, 1200, true},
                        {true, 1300, false},
                        {true, 50000, false},
                        {false, 2400, true},
                        {false, 50000, false}};
  for (const Case& c : cases) {
    std::string error;
    auto desktop = Desktop::fromSceneText(nestedScene(c.elements, c.levels), "/tmp", {}, error);
    EXPECT_EQ(desktop != nullptr, c.loads) << c.levels << ": " << error;
    if (!c.loads) {
      EXPECT_NE(error.find("scene: apps[0].ax."), std::string::npos) << error.substr(0, 200);
      EXPECT_NE(error.find(": nested deeper than 2500 levels"), std::string::npos);
      EXPECT_EQ(error.find('\n'), std::string::npos);
    }
  }
}

TEST(SceneLoading, ControlCharactersFromTheSceneStayOnOneLine) {
  struct Case {
    Json scene;
    std::string shown;
  };
  const Case cases[] = {
      {Json{{"timeline", {{{"t", 1}, {"do", {{{"op", "window_remove\nnow"}}}}}}}},
       "unknown op \"window_remove\\nnow\""},
      {Json{{"pasteboard", {{"data", {{"a\r\nb", {{"b64", "!!"}}}}}}}},
       "pasteboard.data.a\\r\\nb.b64"},
      {Json{{"apps",
             {{{"pid", 1}, {"ax", {{"children", {{{"id", "x\x01"}}, {{"id", "x\x01"}}}}}}}}}},
       "duplicate id \"x\\x01\""},
  };
  for (const Case& c : cases) {
    std::string error = loadError(c.scene);
    EXPECT_EQ(error.find_first_of("\n\r\x01"), std::string::npos) << error;
    EXPECT_NE(error.find(c.shown), std::string::npos) << error;
  }
}

TEST(SceneLoading, IdsDefinedInAddOpsCountForRefsAndDuplicates) {
  Json added = scene::withId(scene::element("AXButton"), "later");
  Json app = scene::app(
      1, "a", "A",
      {scene::withId(scene::element("AXGroup", {{"AXLink", scene::ref("later")}}), "x")});
  Json ok = scene::desktop({app});
  ok["timeline"] = Json::array({scene::at(1, {scene::addOp("x", added)})});
  EXPECT_EQ(loadError(ok), "");

  Json twice = ok;
  twice["rules"] = Json::array({scene::rule({{"open", 1}}, {scene::addOp("x", added)})});
  EXPECT_NE(loadError(twice).find("rules[0].do[0].el.id: duplicate id"), std::string::npos);
}

TEST(SceneLoading, UnknownKeysAreIgnoredAndDefaultsHold) {
  InProcess sim(Json{{"colour", "blue"}, {"apps", {{{"pid", 7}, {"mood", 1}}}}});
  auto& os = sim.os();
  EXPECT_EQ(os.system.capabilities().windowCapture, WindowCapture::kShareable);
  EXPECT_TRUE(os.system.capabilities().applicationAudio);
  EXPECT_TRUE(os.ax.isProcessTrusted(false));
  EXPECT_TRUE(os.capture.preflightAccess());
  ASSERT_EQ(os.windows.screens().size(), 1u);
  EXPECT_EQ(os.windows.screens()[0].frame, (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(os.windows.screens()[0].scale, 2.0);
  EXPECT_EQ(os.windows.pointerLocation(), (Point{0, 0}));
  EXPECT_EQ(os.pasteboard.changeCount(), 0);
  EXPECT_EQ(os.audio.outputMuted(), std::optional<bool>(false));
  auto app = os.workspace.runningApplication(7);
  ASSERT_TRUE(app);
  EXPECT_FALSE(app->bundleId);
  EXPECT_FALSE(app->name);
  EXPECT_FALSE(app->bundleUrl);
  EXPECT_EQ(app->policy, 0);
  EXPECT_EQ(sim.str(os.ax.application(7), "AXRole"), "AXApplication");
}

TEST(SceneLoading, TheBinaryStopsWithStatusTwoAndOneLine) {
  struct Case {
    std::optional<Json> scene;
    std::optional<std::string> path;
    std::string expected;
  };
  std::vector<Case> cases{
      {Json{{"apps", {{{"pid", "x"}}}}}, std::nullopt, "apps[0].pid: expected an integer"},
      {std::nullopt, std::string("/nonexistent/scene.json"),
       "/nonexistent/scene.json: cannot read"},
      {std::nullopt, kemu::testing::sourcePath("scenes"),
       kemu::testing::sourcePath("scenes") + ": is a folder, not a scene file"},
  };
  for (const auto& c : cases) {
    kemu::testing::Options options;
    options.scene = c.scene;
    options.scenePath = c.path;
    auto done = kemu::testing::runOneShot("{\"cmd\":\"ping\"}", options);
    EXPECT_EQ(done.status, 2);
    EXPECT_TRUE(done.out.empty());
    EXPECT_NE(done.err.find(c.expected), std::string::npos) << done.err;
    EXPECT_EQ(std::count(done.err.begin(), done.err.end(), '\n'), 1) << done.err;
  }
}

TEST(SceneLoading, TheBinaryRejectsTextThatIsNotJson) {
  kemu::testing::TempDir dir;
  std::string path = dir.file("not-json.json");
  std::ofstream(path) << "{\"apps\": [";
  kemu::testing::Options options;
  options.scenePath = path;
  auto done = kemu::testing::runOneShot("{}", options);
  EXPECT_EQ(done.status, 2);
  EXPECT_NE(done.err.find(path + ": not valid JSON"), std::string::npos) << done.err;
}

TEST(SceneLoading, TheDemoSceneLoads) {
  std::string error;
  auto desktop = Desktop::fromFile(kemu::testing::sourcePath("scenes/demo.json"), {}, error);
  ASSERT_TRUE(desktop) << error;
  EXPECT_EQ(desktop->platform().workspace.runningApplications("com.tencent.xinWeChat").size(), 1u);
}

// The stricter checks must not turn away the scenes that ship: the bundled ones and the fuzz
// seeds, of which one is meant to fail where it always failed.
TEST(SceneLoading, TheScenesThatShipStillLoad) {
  const std::map<std::string, std::string> failing{
      {"control-characters.json", ": timeline[1].do[1].op: unknown op "}};
  size_t seen = 0;
  for (const char* folder : {"scenes", "fuzz/corpus/scene"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(kemu::testing::sourcePath(folder))) {
      if (entry.path().extension() != ".json") continue;
      ++seen;
      std::string error;
      auto desktop = Desktop::fromFile(entry.path().string(), {}, error);
      auto expected = failing.find(entry.path().filename().string());
      if (expected == failing.end()) {
        EXPECT_TRUE(desktop) << error;
      } else {
        EXPECT_NE(error.find(expected->second), std::string::npos) << error;
      }
    }
  }
  EXPECT_GE(seen, 2u);
}

}  // namespace
}  // namespace kemu::platform::sim::testing
