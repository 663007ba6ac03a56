// Accessibility on the simulated desktop: values as the scene types them, derived attributes,
// name lists, forced results, write and action effects, hit testing and element lifetime.
#include <gtest/gtest.h>

#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::platform::sim::testing {
namespace {

using kemu::testing::InProcess;
namespace scene = kemu::testing::scene;

const Pid kPid = 501;

Json oneApp(std::vector<Json> children, Json more = Json::object()) {
  Json app = scene::wechat(kPid, std::move(children));
  for (auto& [k, v] : more.items()) app["ax"][k] = v;
  return scene::desktop({app});
}

TEST(SimAccessibility, ValuesKeepTheSceneTypes) {
  Json el = scene::elementOfEveryKind();
  InProcess sim(oneApp({el, scene::withId(scene::element("AXButton"), "other")}));
  Element g = sim.at(kPid, {0});
  Element other = sim.at(kPid, {1});
  auto read = [&](const char* name) { return sim.ax().copyAttribute(g, name); };

  EXPECT_EQ(*read("AXInt").value->as<int64_t>(), 7);
  EXPECT_EQ(*read("AXFloat").value->as<double>(), 1.5);
  EXPECT_EQ(*read("AXBool").value->as<bool>(), true);
  EXPECT_EQ(*read("AXText").value->as<std::string>(), "hi");
  auto listValue = read("AXList");
  const auto* list = listValue.value->as<AxArray>();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(*(*list)[0].as<int64_t>(), 1);
  EXPECT_EQ(*(*list)[1].as<std::string>(), "two");
  EXPECT_EQ(*read("AXAt").value->as<Point>(), (Point{3, 4}));
  EXPECT_EQ(*read("AXBig").value->as<Size>(), (Size{5, 6}));
  EXPECT_EQ(*read("AXOther").value->as<Element>(), other);
  auto bothValue = read("AXBoth");
  const auto* both = bothValue.value->as<AxArray>();
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ(*(*both)[1].as<Element>(), g);
  EXPECT_EQ(read("AXBroken").error, -25204);
  auto nothing = read("AXNothing");
  EXPECT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing.value);
  EXPECT_EQ(read("AXMissing").error, ax::kAttributeUnsupported);
}

TEST(SimAccessibility, DerivedAttributesAndTheirOrder) {
  Json win = scene::withFrame(scene::withId(scene::element("AXWindow", {{"AXTitle", "w"}}), "w"),
                              {10, 20, 300, 200});
  Json sheet = scene::withChildren(scene::element("AXGroup"), {scene::element("AXWindow")});
  InProcess sim(oneApp({win, sheet, scene::element("AXMenuBar")}));
  Element app = sim.ax().application(kPid);
  Element w = sim.at(kPid, {0});

  auto names = sim.ax().copyAttributeNames(w);
  EXPECT_EQ(*names.value, (std::vector<std::string>{"AXRole", "AXTitle", "AXChildren", "AXParent",
                                                    "AXPosition", "AXSize"}));
  EXPECT_EQ(*sim.ax().copyAttribute(w, "AXPosition").value->as<Point>(), (Point{10, 20}));
  EXPECT_EQ(*sim.ax().copyAttribute(w, "AXSize").value->as<Size>(), (Size{300, 200}));
  EXPECT_EQ(*sim.ax().copyAttribute(w, "AXParent").value->as<Element>(), app);

  auto appNames = sim.ax().copyAttributeNames(app);
  EXPECT_EQ(*appNames.value, (std::vector<std::string>{"AXRole", "AXChildren", "AXWindows"}));
  // Only direct children that are windows.
  auto windowsValue = sim.ax().copyAttribute(app, "AXWindows");
  const auto* windows = windowsValue.value->as<AxArray>();
  ASSERT_EQ(windows->size(), 1u);
  EXPECT_EQ(*(*windows)[0].as<Element>(), w);
  EXPECT_EQ(sim.ax().copyAttribute(app, "AXParent").error, ax::kAttributeUnsupported);
}

TEST(SimAccessibility, ExplicitAttributesWinAndNameListsCanBeForced) {
  Json el = scene::withFrame(scene::element("AXGroup", {{"AXPosition", scene::point(1, 2)},
                                                        {"AXChildren", scene::error(-25200)}}),
                             {10, 20, 30, 40});
  Json named = scene::element("AXGroup",
                              {{"names", {"AXRole", "AXMade"}}, {"actions", scene::error(-25204)}});
  Json failing = scene::element("AXGroup", {{"names", scene::error(-25212)}});
  InProcess sim(oneApp({el, named, failing}));
  Element e = sim.at(kPid, {0});
  EXPECT_EQ(*sim.ax().copyAttribute(e, "AXPosition").value->as<Point>(), (Point{1, 2}));
  EXPECT_EQ(*sim.ax().copyAttribute(e, "AXSize").value->as<Size>(), (Size{30, 40}));
  EXPECT_EQ(sim.ax().copyAttribute(e, "AXChildren").error, -25200);
  EXPECT_EQ(*sim.ax().copyAttributeNames(e).value,
            (std::vector<std::string>{"AXChildren", "AXPosition", "AXRole", "AXParent", "AXSize"}));
  EXPECT_EQ(*sim.ax().copyAttributeNames(sim.at(kPid, {1})).value,
            (std::vector<std::string>{"AXRole", "AXMade"}));
  EXPECT_EQ(sim.ax().copyActionNames(sim.at(kPid, {1})).error, -25204);
  EXPECT_EQ(sim.ax().copyAttributeNames(sim.at(kPid, {2})).error, -25212);
  EXPECT_TRUE(sim.ax().copyActionNames(e).value->empty());
}

TEST(SimAccessibility, ActionsAndWritesAnswerAndAreLogged) {
  Json b = scene::withId(
      scene::element("AXButton", {{"actions", {"AXPress", "AXShowMenu"}},
                                  {"results", {{"AXShowMenu", -25204}, {"set AXValue", -25200}}}}),
      "b");
  InProcess sim(oneApp({b, scene::element("AXGroup")}));
  Element e = sim.at(kPid, {0});
  EXPECT_EQ(sim.ax().performAction(e, "AXPress"), 0);
  EXPECT_EQ(sim.ax().performAction(e, "AXShowMenu"), -25204);
  EXPECT_EQ(sim.ax().performAction(e, "AXCancel"), ax::kActionUnsupported);
  EXPECT_EQ(sim.ax().setAttribute(e, "AXValue", AxValue{std::string("x")}), -25200);
  EXPECT_EQ(sim.ax().copyAttribute(e, "AXValue").error, ax::kAttributeUnsupported);
  EXPECT_EQ(sim.ax().setAttribute(e, "AXTitle", AxValue{std::string("t")}), 0);
  EXPECT_EQ(*sim.ax().copyAttribute(e, "AXTitle").value->as<std::string>(), "t");
  Element anon = sim.at(kPid, {1});
  EXPECT_EQ(sim.ax().setAttribute(anon, "AXPosition", AxValue{Point{1, 2}}), 0);
  EXPECT_EQ(sim.ax().setAttribute(anon, "AXLink", AxValue{e}), 0);

  auto actions = sim.effects("action");
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0]["el"], "b");
  EXPECT_EQ(actions[0]["role"], "AXButton");
  EXPECT_EQ(actions[0]["pid"], kPid);
  EXPECT_EQ(actions[0]["name"], "AXPress");
  EXPECT_EQ(actions[0]["result"], 0);
  EXPECT_EQ(actions[2]["result"], ax::kActionUnsupported);
  auto sets = sim.effects("set");
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0]["value"], "x");
  EXPECT_EQ(sets[0]["result"], -25200);
  EXPECT_TRUE(sets[2]["el"].is_null());
  EXPECT_EQ(sets[2]["value"], (Json{{"point", {1.0, 2.0}}}));
  EXPECT_EQ(sets[3]["value"], (Json{{"ref", "b"}}));
}

TEST(SimAccessibility, AttributeNamesFollowTheSceneFileOrder) {
  std::string text = R"({"apps": [{"pid": 501, "ax": {"children": [
      {"AXTitle": "t", "frame": [0, 0, 1, 1], "AXRole": "AXButton", "AXHelp": "h"}]}}]})";
  std::string error;
  auto desktop = Desktop::fromSceneText(text, "/tmp", {}, error);
  ASSERT_TRUE(desktop) << error;
  auto& ax = desktop->platform().ax;
  auto children = ax.copyAttribute(ax.application(kPid), "AXChildren");
  Element button = *children.value->as<AxArray>()->at(0).as<Element>();
  EXPECT_EQ(*ax.copyAttributeNames(button).value,
            (std::vector<std::string>{"AXTitle", "AXRole", "AXHelp", "AXChildren", "AXParent",
                                      "AXPosition", "AXSize"}));
}

TEST(SimAccessibility, FocusIsOnePerApplication) {
  Json a = scene::withId(scene::element("AXTextField", {{"AXFocused", true}}), "a");
  Json b = scene::withId(scene::element("AXTextField", {{"AXFocused", false}}), "b");
  InProcess sim(oneApp({a, b}));
  Element ea = sim.at(kPid, {0}), eb = sim.at(kPid, {1});
  ASSERT_EQ(sim.ax().setAttribute(eb, "AXFocused", AxValue{true}), 0);
  EXPECT_EQ(*sim.ax().copyAttribute(eb, "AXFocused").value->as<bool>(), true);
  EXPECT_EQ(*sim.ax().copyAttribute(ea, "AXFocused").value->as<bool>(), false);
}

TEST(SimAccessibility, WindowElementsMoveRaiseRestoreAndClose) {
  Json first = scene::windowElement("w1", 1, {0, 0, 100, 100}, "one");
  Json second = scene::windowElement("w2", 2, {0, 0, 100, 100}, "two");
  second["AXMinimized"] = true;
  Json s = scene::desktop(
      {scene::wechat(kPid, {first, second})},
      {scene::window(1, kPid, {0, 0, 100, 100}), scene::window(2, kPid, {0, 0, 100, 100}),
       scene::window(3, kPid, {0, 0, 100, 100})});
  InProcess sim(s);
  auto numbers = [&] {
    std::vector<int64_t> out;
    for (const auto& w : sim.os().windows.onScreenWindows()) out.push_back(w.number.value_or(0));
    return out;
  };
  EXPECT_EQ(numbers(), (std::vector<int64_t>{1, 3}));  // window 2 starts minimized
  Element w1 = sim.at(kPid, {0}), w2 = sim.at(kPid, {1});
  ASSERT_EQ(sim.ax().setAttribute(w2, "AXMinimized", AxValue{false}), 0);
  EXPECT_EQ(numbers(), (std::vector<int64_t>{1, 2, 3}));
  ASSERT_EQ(sim.ax().performAction(w2, "AXRaise"), 0);
  EXPECT_EQ(numbers(), (std::vector<int64_t>{2, 1, 3}));
  ASSERT_EQ(sim.ax().setAttribute(w1, "AXPosition", AxValue{Point{40, 50}}), 0);
  auto list = sim.os().windows.onScreenWindows();
  ASSERT_TRUE(list[1].bounds);
  EXPECT_EQ(list[1].bounds->rect, (Rect{40, 50, 100, 100}));

  auto closeValue = sim.ax().copyAttribute(w1, "AXCloseButton");
  Element close = *closeValue.value->as<Element>();
  ASSERT_EQ(sim.ax().performAction(close, "AXPress"), 0);
  EXPECT_EQ(numbers(), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(sim.ax().copyAttribute(w1, "AXTitle").error, ax::kInvalidElement);
  EXPECT_EQ(sim.ax().copyAttribute(close, "AXRole").error, ax::kInvalidElement);
  auto left = sim.ax().copyAttribute(sim.ax().application(kPid), "AXWindows");
  EXPECT_EQ(left.value->as<AxArray>()->size(), 1u);
}

TEST(SimAccessibility, HitTestingFindsTheDeepestLaterElement) {
  Json inner =
      scene::withFrame(scene::withId(scene::element("AXButton"), "inner"), {20, 20, 10, 10});
  Json under =
      scene::withFrame(scene::withId(scene::element("AXGroup"), "under"), {0, 0, 100, 100});
  Json over = scene::withChildren(
      scene::withFrame(scene::withId(scene::element("AXGroup"), "over"), {10, 10, 50, 50}),
      {inner});
  InProcess sim(oneApp({under, over}));
  Element app = sim.ax().application(kPid);
  auto idAt = [&](float x, float y) -> std::string {
    auto r = sim.ax().elementAtPosition(app, x, y);
    if (!r.ok()) return std::to_string(r.error);
    return sim.str(*r.value, "AXRole") + ":" + std::to_string(sim.ax().hashOf(*r.value) != 0);
  };
  auto hit = [&](float x, float y) { return sim.ax().elementAtPosition(app, x, y); };
  EXPECT_EQ(*hit(25, 25).value, sim.at(kPid, {1, 0}));
  EXPECT_EQ(*hit(30, 30).value, sim.at(kPid, {1}));  // right edge is outside
  EXPECT_EQ(*hit(10, 10).value, sim.at(kPid, {1}));  // left and top edges inside
  EXPECT_EQ(*hit(5, 5).value, sim.at(kPid, {0}));
  EXPECT_EQ(idAt(200, 200), "-25200");
}

TEST(SimAccessibility, GoneElementsAnswerInvalidAndKeepTheirHash) {
  Json b = scene::withId(scene::element("AXButton", {{"actions", {"AXPress"}}}), "b");
  Json s = scene::desktop({scene::wechat(kPid, {b, scene::element("AXGroup")})});
  s["timeline"] = Json::array({scene::at(1, {scene::removeOp("b")})});
  InProcess sim(s);
  Element e = sim.at(kPid, {0});
  uint64_t hash = sim.ax().hashOf(e);
  EXPECT_NE(hash, sim.ax().hashOf(sim.at(kPid, {1})));
  EXPECT_NE(hash, sim.ax().hashOf(sim.ax().application(kPid)));
  sim.os().clock.sleep(1.0);
  EXPECT_EQ(sim.ax().copyAttribute(e, "AXRole").error, ax::kInvalidElement);
  EXPECT_EQ(sim.ax().copyAttributeNames(e).error, ax::kInvalidElement);
  EXPECT_EQ(sim.ax().copyActionNames(e).error, ax::kInvalidElement);
  EXPECT_EQ(sim.ax().performAction(e, "AXPress"), ax::kInvalidElement);
  EXPECT_EQ(sim.ax().setAttribute(e, "AXValue", AxValue{int64_t{1}}), ax::kInvalidElement);
  EXPECT_EQ(sim.ax().pidOf(e).error, ax::kInvalidElement);
  EXPECT_EQ(sim.ax().elementAtPosition(e, 0, 0).error, ax::kInvalidElement);
  EXPECT_EQ(sim.ax().hashOf(e), hash);
  auto children = sim.ax().copyAttribute(sim.ax().application(kPid), "AXChildren");
  EXPECT_EQ(children.value->as<AxArray>()->size(), 1u);
  EXPECT_EQ(sim.effects("action").back()["result"], ax::kInvalidElement);
}

TEST(SimAccessibility, HandlesOutliveTheDesktop) {
  Element kept;
  {
    InProcess sim(oneApp({scene::element("AXButton", {{"AXTitle", "ok"}})}));
    kept = sim.at(kPid, {0});
  }
  EXPECT_TRUE(kept);  // still a valid handle to release
}

TEST(SimAccessibility, SystemWideAndPids) {
  Json s = scene::desktop({scene::wechat(kPid, {scene::element("AXWindow")}), scene::finder()});
  s["focus"] = kPid;
  InProcess sim(s);
  auto focused = sim.ax().copyAttribute(sim.ax().systemWide(), "AXFocusedApplication");
  EXPECT_EQ(*focused.value->as<Element>(), sim.ax().application(kPid));
  EXPECT_EQ(*sim.ax().pidOf(sim.at(kPid, {0})).value, kPid);
  EXPECT_EQ(sim.ax().application(kPid), sim.ax().application(kPid));
  EXPECT_EQ(sim.ax().copyAttribute(sim.ax().application(4242), "AXRole").error,
            ax::kCannotComplete);

  InProcess none(scene::desktop({scene::wechat()}));
  auto nothing = none.ax().copyAttribute(none.ax().systemWide(), "AXFocusedApplication");
  EXPECT_FALSE(nothing.ok());
  EXPECT_FALSE(nothing.value);
}

TEST(SimAccessibility, UntrustedFailsEveryCall) {
  Json s = oneApp({scene::element("AXButton", {{"actions", {"AXPress"}}})});
  s["trusted"] = false;
  InProcess sim(s);
  Element app = sim.ax().application(kPid);
  EXPECT_FALSE(sim.ax().isProcessTrusted(false));
  EXPECT_TRUE(sim.effects("trust_prompt").empty());
  EXPECT_FALSE(sim.ax().isProcessTrusted(true));
  EXPECT_EQ(sim.effects("trust_prompt").size(), 1u);
  EXPECT_EQ(sim.ax().copyAttribute(app, "AXRole").error, ax::kApiDisabled);
  EXPECT_EQ(sim.ax().copyAttributeNames(app).error, ax::kApiDisabled);
  EXPECT_EQ(sim.ax().copyActionNames(app).error, ax::kApiDisabled);
  EXPECT_EQ(sim.ax().performAction(app, "AXPress"), ax::kApiDisabled);
  EXPECT_EQ(sim.ax().setAttribute(app, "AXFrontmost", AxValue{true}), ax::kApiDisabled);
  EXPECT_EQ(sim.ax().elementAtPosition(app, 1, 1).error, ax::kApiDisabled);
  EXPECT_EQ(sim.ax().pidOf(app).error, ax::kApiDisabled);
  EXPECT_EQ(sim.ax().copyAttribute(sim.ax().systemWide(), "AXFocusedApplication").error,
            ax::kApiDisabled);

  InProcess trusted(oneApp({}));
  EXPECT_TRUE(trusted.ax().isProcessTrusted(true));
  EXPECT_TRUE(trusted.effects("trust_prompt").empty());
}

}  // namespace
}  // namespace kemu::platform::sim::testing
