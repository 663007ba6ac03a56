// The event glue against a fake event system: key codes, modifier flags, click states, where
// each event goes, and the event sources released.
#include <gtest/gtest.h>

#include "leak_check.h"
#include "platform/macos/glue/input.h"

namespace kemu::platform::macos {
namespace {

class InputGlue : public LeakChecked {
 protected:
  void SetUp() override {
    LeakChecked::SetUp();
    fake::events() = {};
  }
  const std::vector<fake::PostedEvent>& posted() { return fake::events().posted; }
};

TEST(KeyCodes, EveryKeyHasItsVirtualCode) {
  const std::pair<Key, CGKeyCode> table[] = {
      {Key::kReturn, 36},  {Key::kEnter, 76},     {Key::kTab, 48},   {Key::kSpace, 49},
      {Key::kDelete, 51},  {Key::kEscape, 53},    {Key::kDown, 125}, {Key::kUp, 126},
      {Key::kLeft, 123},   {Key::kRight, 124},    {Key::kHome, 115}, {Key::kEnd, 119},
      {Key::kPageUp, 116}, {Key::kPageDown, 121}, {Key::kA, 0},      {Key::kC, 8},
      {Key::kV, 9},        {Key::kF, 3},          {Key::kX, 7},      {Key::kZ, 6},
      {Key::kW, 13},       {Key::kH, 4},
  };
  for (auto [key, code] : table) EXPECT_EQ(keyCode(key), code) << static_cast<int>(key);
}

TEST(KeyCodes, ModifiersSetOnlyTheirOwnFlags) {
  const std::pair<Modifiers, uint64_t> table[] = {
      {{}, 0},
      {{Modifier::kCommand}, 0x100000},
      {{Modifier::kShift}, 0x20000},
      {{Modifier::kOption}, 0x80000},
      {{Modifier::kControl}, 0x40000},
      {{Modifier::kCommand, Modifier::kShift, Modifier::kCommand}, 0x120000},
  };
  for (auto [held, flags] : table) EXPECT_EQ(static_cast<uint64_t>(eventFlags(held)), flags);
}

TEST_F(InputGlue, MouseEventsCarryTheirKindButtonAndLeftClickStateOnly) {
  postMouse(MouseEventType::kMoved, {10, 20.5}, MouseButton::kLeft, std::nullopt);
  postMouse(MouseEventType::kLeftDown, {10, 20.5}, MouseButton::kLeft, 2);
  postMouse(MouseEventType::kLeftUp, {10, 20.5}, MouseButton::kLeft, 2);
  postMouse(MouseEventType::kRightDown, {10, 20.5}, MouseButton::kRight, 1);
  postMouse(MouseEventType::kRightUp, {10, 20.5}, MouseButton::kRight, std::nullopt);
  postMouse(MouseEventType::kMoved, {1, 2}, MouseButton::kRight, std::nullopt);

  ASSERT_EQ(posted().size(), 6u);
  const std::tuple<CGEventType, CGMouseButton, std::optional<int64_t>> expected[] = {
      {kCGEventMouseMoved, kCGMouseButtonLeft, std::nullopt},
      {kCGEventLeftMouseDown, kCGMouseButtonLeft, 2},
      {kCGEventLeftMouseUp, kCGMouseButtonLeft, 2},
      {kCGEventRightMouseDown, kCGMouseButtonRight, std::nullopt},
      {kCGEventRightMouseUp, kCGMouseButtonRight, std::nullopt},
      {kCGEventMouseMoved, kCGMouseButtonRight, std::nullopt},
  };
  for (size_t i = 0; i < posted().size(); ++i) {
    SCOPED_TRACE(i);
    const auto& event = posted()[i];
    EXPECT_EQ(event.type, std::get<0>(expected[i]));
    EXPECT_EQ(event.button, std::get<1>(expected[i]));
    EXPECT_EQ(event.clickState, std::get<2>(expected[i]));
    EXPECT_EQ(event.sourceState, kCGEventSourceStateHIDSystemState);
    EXPECT_EQ(event.tap, kCGHIDEventTap);
    EXPECT_FALSE(event.toPid.has_value());
  }
  EXPECT_EQ(posted()[0].location.x, 10);
  EXPECT_EQ(posted()[0].location.y, 20.5);
}

TEST_F(InputGlue, KeysGoToTheTapOrToOneProcessWithTheirFlags) {
  postKey(Key::kReturn, true, {}, 321);
  postKey(Key::kV, false, {Modifier::kCommand}, std::nullopt);
  ASSERT_EQ(posted().size(), 2u);
  EXPECT_EQ(posted()[0].key, 36);
  EXPECT_TRUE(posted()[0].keyDown);
  EXPECT_EQ(posted()[0].toPid, 321);
  EXPECT_FALSE(posted()[0].tap.has_value());
  EXPECT_EQ(static_cast<uint64_t>(posted()[0].flags), 0u);
  EXPECT_EQ(posted()[1].key, 9);
  EXPECT_FALSE(posted()[1].keyDown);
  EXPECT_EQ(posted()[1].tap, kCGHIDEventTap);
  EXPECT_EQ(static_cast<uint64_t>(posted()[1].flags), 0x100000u);
}

TEST_F(InputGlue, OneWheelInLineUnits) {
  postScroll(-5);
  ASSERT_EQ(posted().size(), 1u);
  const auto& event = posted()[0];
  EXPECT_EQ(event.unit, kCGScrollEventUnitLine);
  EXPECT_EQ(event.wheelCount, 1u);
  EXPECT_EQ(event.wheels[0], -5);
  EXPECT_EQ(event.wheels[1], 0);
  EXPECT_EQ(event.wheels[2], 0);
}

TEST_F(InputGlue, AnEventThatCannotBeMadeIsNotPosted) {
  fake::events().failCreation = true;
  postMouse(MouseEventType::kLeftDown, {1, 1}, MouseButton::kLeft, 1);
  postKey(Key::kTab, true, {}, std::nullopt);
  postScroll(3);
  EXPECT_TRUE(posted().empty());
}

TEST_F(InputGlue, IdleTimeAsksTheHidStateForAnyInput) {
  fake::events().idleSeconds = 12.25;
  EXPECT_EQ(secondsSinceLastEvent(), 12.25);
  EXPECT_EQ(fake::events().idleState, kCGEventSourceStateHIDSystemState);
  EXPECT_EQ(static_cast<uint32_t>(fake::events().idleType), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kemu::platform::macos
