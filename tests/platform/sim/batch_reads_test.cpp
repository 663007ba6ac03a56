// Several attributes of one element read in one batch: the same results as one read each, on the
// simulated desktop and through the shared read helper.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/elements.h"
#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::platform::sim::testing {
namespace {

using kemu::testing::InProcess;
namespace scene = kemu::testing::scene;

const Pid kPid = 501;

bool same(const AxValue& a, const AxValue& b);

bool same(const std::optional<AxValue>& a, const std::optional<AxValue>& b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

bool same(const AxValue& a, const AxValue& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const AxArray* items = a.as<AxArray>()) {
    const AxArray& others = *b.as<AxArray>();
    if (items->size() != others.size()) return false;
    for (size_t i = 0; i < items->size(); ++i) {
      if (!same((*items)[i], others[i])) return false;
    }
    return true;
  }
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, AxArray>) {
          return false;  // handled above
        } else {
          return x == *b.as<T>();
        }
      },
      a.v);
}

// Every kind of answer a read can give: values of each type, element references, a forced
// error, a null, derived attributes, one that is missing, and one asked twice.
constexpr std::string_view kNames[] = {"AXRole",     "AXInt",       "AXFloat",
                                       "AXBool",     "AXText",      "AXList",
                                       "AXAt",       "AXBig",       "AXOther",
                                       "AXBoth",     "AXBroken",    "AXNothing",
                                       "AXMissing",  "AXChildren",  "AXParent",
                                       "AXPosition", "AXSize",      "AXFocused",
                                       "AXWindows",  "AXFrontmost", "AXFocusedApplication",
                                       "AXRole"};

Json richScene(bool trusted) {
  Json g = scene::withFrame(scene::elementOfEveryKind(), {10, 20, 30, 40});
  g = scene::withChildren(std::move(g), {scene::staticText("inside")});
  Json other = scene::withId(scene::element("AXTextField"), "other");
  Json gone = scene::withId(scene::element("AXButton", {{"AXTitle", "bye"}}), "gone");
  Json window = scene::element("AXWindow");
  Json s = scene::desktop({scene::wechat(kPid, {g, other, gone, window})});
  s["focus"] = kPid;
  s["trusted"] = trusted;
  s["timeline"] = Json::array({scene::at(1, {scene::removeOp("gone")})});
  return s;
}

TEST(BatchReads, AnswerAsOneReadEach) {
  struct Case {
    const char* name;
    bool trusted;
    std::function<Element(InProcess&)> element;
  };
  const Case cases[] = {
      {"element with values", true, [](InProcess& sim) { return sim.at(kPid, {0}); }},
      {"focused element", true, [](InProcess& sim) { return sim.at(kPid, {1}); }},
      {"application", true, [](InProcess& sim) { return sim.ax().application(kPid); }},
      {"window", true, [](InProcess& sim) { return sim.at(kPid, {3}); }},
      {"system-wide", true, [](InProcess& sim) { return sim.ax().systemWide(); }},
      {"no such process", true, [](InProcess& sim) { return sim.ax().application(4242); }},
      {"gone element", true,
       [](InProcess& sim) {
         Element kept = sim.at(kPid, {2});
         sim.os().clock.sleep(1.0);
         return kept;
       }},
      {"no handle", true, [](InProcess&) { return Element(); }},
      {"untrusted", false, [](InProcess& sim) { return sim.at(kPid, {0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcess sim(richScene(c.trusted));
    Element e = c.element(sim);
    // "other" takes the focus, so "g" reads AXFocused false.
    if (c.trusted) sim.ax().setAttribute(sim.at(kPid, {1}), "AXFocused", AxValue{true});
    size_t rows = sim.effects().size();

    auto batch = sim.ax().copyAttributes(e, kNames);
    ASSERT_EQ(batch.size(), std::size(kNames));
    State state;
    Context ctx{sim.os(), state, [](const Json&) {}};
    auto helped = kemu::ax::attrs(ctx, e, kNames);
    ASSERT_EQ(helped.size(), std::size(kNames));
    for (size_t i = 0; i < std::size(kNames); ++i) {
      SCOPED_TRACE(kNames[i]);
      auto single = sim.ax().copyAttribute(e, kNames[i]);
      EXPECT_EQ(batch[i].error, single.error);
      EXPECT_TRUE(same(batch[i].value, single.value));
      EXPECT_TRUE(same(helped[i], kemu::ax::attr(ctx, e, kNames[i])));
    }
    EXPECT_TRUE(sim.ax().copyAttributes(e, {}).empty());
    // Reads leave no trace in the log.
    EXPECT_EQ(sim.effects().size(), rows);
  }
}

// The table above compares the batch with single reads; this pins a few answers down, so that
// both going wrong the same way shows too.
TEST(BatchReads, KeepEachAttributesOwnAnswer) {
  InProcess sim(richScene(true));
  Element g = sim.at(kPid, {0});
  constexpr std::string_view names[] = {"AXBroken", "AXText", "AXNothing", "AXMissing", "AXSize"};
  auto batch = sim.ax().copyAttributes(g, names);
  ASSERT_EQ(batch.size(), 5u);
  EXPECT_EQ(batch[0].error, -25204);
  EXPECT_EQ(*batch[1].value->as<std::string>(), "hi");
  EXPECT_TRUE(batch[2].ok());
  EXPECT_FALSE(batch[2].value);
  EXPECT_EQ(batch[3].error, ax::kAttributeUnsupported);
  EXPECT_EQ(*batch[4].value->as<Size>(), (Size{30, 40}));

  Element gone = sim.at(kPid, {2});
  sim.os().clock.sleep(1.0);
  for (const auto& result : sim.ax().copyAttributes(gone, names)) {
    EXPECT_EQ(result.error, ax::kInvalidElement);
    EXPECT_FALSE(result.value);
  }
}

}  // namespace
}  // namespace kemu::platform::sim::testing
