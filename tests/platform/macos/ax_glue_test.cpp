// The accessibility glue against fake elements: CF values to AxValues and back, the batched read,
// error codes, and the reference counting of every element handle.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "leak_check.h"
#include "platform/macos/glue/ax.h"

namespace kemu::platform::macos {
namespace {

class AxGlue : public LeakChecked {
 protected:
  void TearDown() override {
    fake::clear(app_);
    fake::clear(child_);
    LeakChecked::TearDown();
  }
  // Gives the value to the application element's attribute and drops the test's reference.
  void give(const std::string& name, CFTypeRef value, AXError error = kAXErrorSuccess) {
    fake::answer(app_, name, error, value);
    if (value != nullptr) CFRelease(value);
  }

  fake::ElementState app_{.pid = 4242};
  fake::ElementState child_{.pid = 4242};
  AxOptions options_{.messagingTimeout = 2.5f};
};

CGPoint kPoint{12.5, -3};
CGSize kSize{640, 480.25};
CGRect kRect{{1, 2}, {3, 4}};
CFRange kRange{0, 5};

TEST_F(AxGlue, EveryKindOfValueConvertsToItsCase) {
  struct Case {
    const char* name;
    std::function<CFTypeRef()> make;
    std::function<void(const AxValue&)> check;
  };
  const Case cases[] = {
      {"ascii", [] { return fake::string("AXButton"); },
       [](const AxValue& v) { EXPECT_EQ(*v.as<std::string>(), "AXButton"); }},
      {"ideographs and an emoji", [] { return fake::string("\u5fae\u4fe1 \U0001F600"); },
       [](const AxValue& v) { EXPECT_EQ(*v.as<std::string>(), "\u5fae\u4fe1 \U0001F600"); }},
      {"empty string", [] { return fake::string(""); },
       [](const AxValue& v) { EXPECT_EQ(*v.as<std::string>(), ""); }},
      {"integer", [] { return fake::integer(-7); },
       [](const AxValue& v) { EXPECT_EQ(*v.as<int64_t>(), -7); }},
      {"whole float stays a float", [] { return fake::real(2.0); },
       [](const AxValue& v) { EXPECT_EQ(*v.as<double>(), 2.0); }},
      {"true", [] { return CFRetain(kCFBooleanTrue); },
       [](const AxValue& v) { EXPECT_EQ(*v.as<bool>(), true); }},
      {"false is not the number 0", [] { return CFRetain(kCFBooleanFalse); },
       [](const AxValue& v) {
         ASSERT_NE(v.as<bool>(), nullptr);
         EXPECT_FALSE(*v.as<bool>());
       }},
      {"point", [] { return fake::axValue(kAXValueTypeCGPoint, &kPoint); },
       [](const AxValue& v) {
         EXPECT_EQ(*v.as<Point>(), (Point{12.5, -3}));
       }},
      {"size", [] { return fake::axValue(kAXValueTypeCGSize, &kSize); },
       [](const AxValue& v) {
         EXPECT_EQ(*v.as<Size>(), (Size{640, 480.25}));
       }},
      {"url", [] { return fake::url("file:///Applications/WeChat.app/"); },
       [](const AxValue& v) { EXPECT_EQ(v.as<Url>()->text, "file:///Applications/WeChat.app/"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    give("AXValue", c.make());
    Held<AXUIElementRef> app(fake::element(app_));
    AxResult<AxValue> read = copyAttribute(app, "AXValue", options_);
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read.value.has_value());
    c.check(*read.value);
  }
}

TEST_F(AxGlue, KindsWithoutACaseReadAsNoValueAndKeepTheirPlaceInArrays) {
  Held<CFTypeRef> rect(fake::axValue(kAXValueTypeCGRect, &kRect));
  Held<CFTypeRef> range(fake::axValue(kAXValueTypeCFRange, &kRange));
  Held<CFTypeRef> date(fake::other());
  for (CFTypeRef value : {static_cast<CFTypeRef>(kCFNull), rect.ref, range.ref, date.ref}) {
    EXPECT_FALSE(axValue(value, options_).has_value());
  }
  Held<CFTypeRef> one(fake::string("one"));
  Held<CFTypeRef> two(fake::integer(2));
  Held<CFArrayRef> mixed(fake::array({one, kCFNull, rect, two}));
  auto value = axValue(mixed.ref, options_);
  ASSERT_TRUE(value.has_value());
  const AxArray& items = *value->as<AxArray>();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(*items[0].as<std::string>(), "one");
  EXPECT_TRUE(items[1].as<AxArray>()->empty());
  EXPECT_TRUE(items[2].as<AxArray>()->empty());
  EXPECT_EQ(*items[3].as<int64_t>(), 2);

  // Children with an entry that is no element: the elements after it keep their indexes, and
  // the entry itself is no handle.
  Held<AXUIElementRef> child(fake::element(child_));
  Held<CFArrayRef> children(fake::array({child.ref, range.ref, child.ref}));
  auto kids = axValue(children.ref, options_);
  ASSERT_TRUE(kids.has_value());
  const AxArray& entries = *kids->as<AxArray>();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].as<Element>(), nullptr);
  EXPECT_EQ(elementRef(*entries[2].as<Element>()), child.ref);
}

TEST_F(AxGlue, ChildrenBecomeHandlesThatOwnTheirElementAndCarryTheTimeout) {
  Held<AXUIElementRef> child(fake::element(child_));
  Held<CFArrayRef> children(fake::array({child.ref, child.ref}));
  fake::answer(app_, "AXChildren", kAXErrorSuccess, children);
  Held<AXUIElementRef> app(fake::element(app_));

  AxResult<AxValue> read = copyAttribute(app, "AXChildren", options_);
  ASSERT_TRUE(read.ok());
  const AxArray& items = *read.value->as<AxArray>();
  ASSERT_EQ(items.size(), 2u);
  const Element& first = *items[0].as<Element>();
  EXPECT_EQ(elementRef(first), child.ref);
  EXPECT_EQ(child_.messagingTimeout, 2.5f);
  // The handle outlives the array it came from and every other reference.
  fake::clear(app_);
  AxResult<Pid> pid = pidOf(elementRef(first));
  EXPECT_TRUE(pid.ok());
  EXPECT_EQ(pid.value, 4242);
}

TEST_F(AxGlue, ErrorsPassThroughAndAnEmptyValueIsStillSuccess) {
  give("AXTitle", nullptr, kAXErrorNoValue);
  give("AXRole", nullptr, kAXErrorSuccess);
  give("AXValue", fake::string("x"), kAXErrorCannotComplete);
  Held<AXUIElementRef> app(fake::element(app_));

  EXPECT_EQ(copyAttribute(app, "AXTitle", options_).error, ax::kNoValue);
  EXPECT_EQ(copyAttribute(app, "AXHelp", options_).error, ax::kAttributeUnsupported);
  AxResult<AxValue> failed = copyAttribute(app, "AXValue", options_);
  EXPECT_EQ(failed.error, ax::kCannotComplete);
  EXPECT_FALSE(failed.value.has_value());
  AxResult<AxValue> empty = copyAttribute(app, "AXRole", options_);
  EXPECT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value.has_value());

  // A handle of no element fails every call without reaching the platform.
  EXPECT_EQ(copyAttribute(nullptr, "AXRole", options_).error, ax::kInvalidElement);
  EXPECT_EQ(setAttribute(nullptr, "AXValue", AxValue{std::string("x")}), ax::kInvalidElement);
  EXPECT_EQ(performAction(nullptr, "AXPress"), ax::kInvalidElement);
  EXPECT_EQ(copyActionNames(nullptr).error, ax::kInvalidElement);
  EXPECT_EQ(elementRef(Element()), nullptr);
}

TEST_F(AxGlue, ABatchAsksOnceAndEachNameGetsItsOwnResult) {
  give("AXRole", fake::string("AXWindow"));
  give("AXTitle", nullptr, kAXErrorNoValue);
  give("AXSize", fake::axValue(kAXValueTypeCGSize, &kSize));
  give("AXFocused", nullptr, kAXErrorSuccess);
  Held<AXUIElementRef> app(fake::element(app_));

  const std::array<std::string_view, 5> names{"AXRole", "AXTitle", "AXHelp", "AXSize", "AXFocused"};
  auto results = copyAttributes(app, names, options_);
  EXPECT_EQ(app_.batchedReads, 1);
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(*results[0].value->as<std::string>(), "AXWindow");
  EXPECT_EQ(results[1].error, ax::kNoValue);
  EXPECT_EQ(results[2].error, ax::kAttributeUnsupported);
  EXPECT_EQ(*results[3].value->as<Size>(), (Size{640, 480.25}));
  EXPECT_TRUE(results[4].ok());
  EXPECT_FALSE(results[4].value.has_value());
  // Each answer is what the single read gives.
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(results[i].error, copyAttribute(app, names[i], options_).error) << names[i];
  }
}

TEST_F(AxGlue, AFailedBatchFailsEveryNameWithItsCode) {
  app_.batchError = kAXErrorInvalidUIElement;
  Held<AXUIElementRef> app(fake::element(app_));
  const std::array<std::string_view, 2> names{"AXRole", "AXTitle"};
  for (const auto& result : copyAttributes(app, names, options_)) {
    EXPECT_EQ(result.error, ax::kInvalidElement);
  }
  EXPECT_TRUE(copyAttributes(app, {}, options_).empty());
}

TEST_F(AxGlue, AnErrorEntryThatClaimsSuccessIsStillAFailure) {
  AXError success = kAXErrorSuccess;
  Held<CFTypeRef> entry(fake::axValue(kAXValueTypeAXError, &success));
  EXPECT_EQ(batchEntry(entry, options_).error, ax::kFailure);
}

TEST_F(AxGlue, WritesGiveThePlatformItsOwnValueKinds) {
  Held<AXUIElementRef> app(fake::element(app_));
  Held<AXUIElementRef> child(fake::element(child_));
  Element handle = adoptElement(static_cast<AXUIElementRef>(CFRetain(child.ref)), options_);

  EXPECT_EQ(setAttribute(app, "AXValue", AxValue{std::string("\u4f60\u597d")}), ax::kSuccess);
  EXPECT_EQ(setAttribute(app, "AXFocused", AxValue{true}), ax::kSuccess);
  EXPECT_EQ(setAttribute(app, "AXMinimized", AxValue{false}), ax::kSuccess);
  EXPECT_EQ(setAttribute(app, "AXPosition", AxValue{Point{100, 200.5}}), ax::kSuccess);
  EXPECT_EQ(setAttribute(app, "AXSize", AxValue{Size{3, 4}}), ax::kSuccess);
  EXPECT_EQ(setAttribute(app, "AXFocusedUIElement", AxValue{handle}), ax::kSuccess);
  // A value with no CF form is refused before the platform is asked.
  EXPECT_EQ(setAttribute(app, "AXChildren", AxValue{AxArray{}}), ax::kIllegalArgument);
  EXPECT_EQ(setAttribute(app, "AXParent", AxValue{Element()}), ax::kIllegalArgument);

  ASSERT_EQ(app_.written.size(), 6u);
  EXPECT_EQ(*stringValue(app_.written[0].second), "\u4f60\u597d");
  EXPECT_EQ(app_.written[1].second, static_cast<CFTypeRef>(kCFBooleanTrue));
  EXPECT_EQ(app_.written[2].second, static_cast<CFTypeRef>(kCFBooleanFalse));
  auto point = static_cast<AXValueRef>(app_.written[3].second);
  ASSERT_EQ(AXValueGetType(point), kAXValueTypeCGPoint);
  CGPoint p{};
  AXValueGetValue(point, kAXValueTypeCGPoint, &p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 200.5);
  EXPECT_EQ(AXValueGetType(static_cast<AXValueRef>(app_.written[4].second)), kAXValueTypeCGSize);
  EXPECT_EQ(app_.written[5].second, static_cast<CFTypeRef>(child.ref));

  app_.writeError = kAXErrorActionUnsupported;
  EXPECT_EQ(performAction(app, "AXRaise"), ax::kActionUnsupported);
  EXPECT_EQ(app_.performed, std::vector<std::string>{"AXRaise"});
}

TEST_F(AxGlue, NamesAndTheElementUnderAPoint) {
  app_.actionNames = {"AXPress", "Name:Reply\nTarget:0x0\nSelector:(null)"};
  give("AXRole", fake::string("AXApplication"));
  Held<AXUIElementRef> app(fake::element(app_));
  EXPECT_EQ(copyActionNames(app).value, app_.actionNames);
  EXPECT_EQ(copyAttributeNames(app).value, std::vector<std::string>{"AXRole"});
  app_.namesError = kAXErrorAPIDisabled;
  EXPECT_EQ(copyAttributeNames(app).error, ax::kApiDisabled);

  app_.atPosition = fake::element(child_);
  AxResult<Element> hit = elementAtPosition(app, 10, 20, options_);
  ASSERT_TRUE(hit.ok());
  EXPECT_EQ(elementRef(*hit.value), app_.atPosition);
  EXPECT_EQ(child_.messagingTimeout, 2.5f);
  // A failed hit test that still handed out an element does not leak it.
  app_.atPositionError = kAXErrorNoValue;
  AxResult<Element> miss = elementAtPosition(app, 10, 20, options_);
  EXPECT_EQ(miss.error, ax::kNoValue);
  EXPECT_FALSE(miss.value.has_value());
}

}  // namespace
}  // namespace kemu::platform::macos
