// Scenes that break the format stop the agent with one line naming the key; good ones load with
// the documented defaults.
#include <fstream>

#include "sim_fixture.h"
#include "support/harness.h"

namespace kemu::platform::sim::testing {
namespace {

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
  Json app =
      scene::app(1, "a", "A", {scene::element("AXGroup", {{"AXLink", scene::ref("later")}})});
  Json ok = scene::desktop({app});
  ok["timeline"] = Json::array({scene::at(1, {scene::addOp("x", added)})});
  EXPECT_EQ(loadError(ok), "");

  Json twice = ok;
  twice["rules"] = Json::array({scene::rule({{"open", 1}}, {scene::addOp("x", added)})});
  EXPECT_NE(loadError(twice).find("rules[0].do[0].el.id: duplicate id"), std::string::npos);
}

TEST(SceneLoading, UnknownKeysAreIgnoredAndDefaultsHold) {
  Sim sim(Json{{"colour", "blue"}, {"apps", {{{"pid", 7}, {"mood", 1}}}}});
  auto& os = sim.os();
  EXPECT_EQ(os.system.capabilities().windowCapture, WindowCapture::kShareable);
  EXPECT_TRUE(os.system.capabilities().applicationAudio);
  EXPECT_TRUE(os.ax.isProcessTrusted(false));
  EXPECT_TRUE(os.capture.preflightAccess());
  ASSERT_EQ(os.windows.screens().size(), 1u);
  EXPECT_EQ(os.windows.screens()[0].frame, (Rect{0, 0, 1440, 900}));
  EXPECT_EQ(os.windows.screens()[0].scale, 2.0);
  EXPECT_EQ(os.windows.pointerLocation(), (Point{0, 900}));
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
  std::string path = "/tmp/kemu-sim-not-json.json";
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

}  // namespace
}  // namespace kemu::platform::sim::testing
