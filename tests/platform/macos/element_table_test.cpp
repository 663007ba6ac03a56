// Handles of one element share one node: copies of an element read through the glue compare
// equal and hash alike, elements that only share a hash stay apart, and the table neither keeps
// an element alive nor grows with the elements that have gone.
#include "platform/macos/glue/element_table.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <thread>
#include <vector>

#include "leak_check.h"
#include "platform/macos/glue/ax.h"

namespace kemu::platform::macos {
namespace {

class ElementHandles : public LeakChecked {
 protected:
  void TearDown() override {
    fake::clear(app_);
    fake::clear(child_);
    LeakChecked::TearDown();
  }

  fake::ElementState app_{.pid = 4242};
  fake::ElementState child_{.pid = 4242};
  AxOptions options_{.messagingTimeout = 2.5f};
};

TEST_F(ElementHandles, CopiesOfOneElementShareOneHandle) {
  Held<AXUIElementRef> app(fake::element(app_));
  Held<AXUIElementRef> first(fake::element(child_));
  Held<AXUIElementRef> second(fake::element(child_));
  ASSERT_NE(first.ref, second.ref);

  // The focused element read twice: the platform hands back a new reference each time.
  fake::answer(app_, "AXFocusedUIElement", kAXErrorSuccess, first);
  AxResult<AxValue> before = copyAttribute(app, "AXFocusedUIElement", options_);
  fake::answer(app_, "AXFocusedUIElement", kAXErrorSuccess, second);
  AxResult<AxValue> after = copyAttribute(app, "AXFocusedUIElement", options_);
  ASSERT_TRUE(before.value && after.value);
  const Element& a = *before.value->as<Element>();
  const Element& b = *after.value->as<Element>();
  EXPECT_TRUE(a == b);
  EXPECT_EQ(elementRef(b), first.ref);
  EXPECT_EQ(elementHash(a), elementHash(b));
  EXPECT_NE(elementHash(a), 0u);

  // A parent walk that comes back to the application finds the handle it started from.
  Element root = adoptElement(static_cast<AXUIElementRef>(CFRetain(app.ref)), options_);
  fake::answer(child_, "AXParent", kAXErrorSuccess, app);
  AxResult<AxValue> parent = copyAttribute(elementRef(a), "AXParent", options_);
  ASSERT_TRUE(parent.value);
  EXPECT_TRUE(*parent.value->as<Element>() == root);
  EXPECT_FALSE(root == a);
  EXPECT_NE(elementHash(root), elementHash(a));
  EXPECT_EQ(elementHash(Element()), 0u);
}

TEST_F(ElementHandles, ElementsThatOnlyShareAHashStayApart) {
  app_.hash = 7;
  child_.hash = 7;
  ElementTable table;
  Element app = table.adopt(fake::element(app_), 0);
  Element child = table.adopt(fake::element(child_), 0);
  EXPECT_FALSE(app == child);
  EXPECT_NE(elementRef(app), elementRef(child));
  EXPECT_TRUE(table.adopt(fake::element(child_), 0) == child);
  EXPECT_TRUE(table.adopt(fake::element(app_), 0) == app);
}

TEST_F(ElementHandles, TheTableKeepsNoElementAlive) {
  ElementTable table;
  Element handle = table.adopt(fake::element(child_), 1.5f);
  EXPECT_EQ(child_.messagingTimeout, 1.5f);
  const long live = fake::liveObjects();
  handle = Element();
  EXPECT_EQ(fake::liveObjects(), live - 1);

  // Adopted again once gone, the element gets a node of its own that works.
  Element again = table.adopt(fake::element(child_), 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(pidOf(elementRef(again)).value, 4242);
}

TEST_F(ElementHandles, GoneEntriesArePrunedAndLiveOnesKept) {
  ElementTable table;
  std::array<fake::ElementState, 8> keptStates;
  std::vector<Element> kept;
  for (auto& state : keptStates) kept.push_back(table.adopt(fake::element(state), 0));

  constexpr size_t kChurn = 1000;
  std::deque<fake::ElementState> gone(kChurn);
  for (auto& state : gone) table.adopt(fake::element(state), 0);
  EXPECT_LT(table.size(), kChurn / 4);
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_TRUE(table.adopt(fake::element(keptStates[i]), 0) == kept[i]) << i;
  }

  // Elements of one hash that come and go one after the other leave one entry behind.
  ElementTable colliding;
  std::array<fake::ElementState, 20> sameHash;
  for (auto& state : sameHash) {
    state.hash = 99;
    colliding.adopt(fake::element(state), 0);
  }
  EXPECT_EQ(colliding.size(), 1u);
}

TEST_F(ElementHandles, AdoptionsFromSeveralThreadsAgree) {
  ElementTable table;
  std::array<fake::ElementState, 3> states;
  std::array<Element, 3> first;
  for (size_t i = 0; i < states.size(); ++i) first[i] = table.adopt(fake::element(states[i]), 0);

  std::array<bool, 4> agreed{};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < agreed.size(); ++t) {
    threads.emplace_back([&, t] {
      bool all = true;
      for (int n = 0; n < 500; ++n) {
        const size_t i = (t + static_cast<size_t>(n)) % states.size();
        all = all && table.adopt(fake::element(states[i]), 0) == first[i];
      }
      agreed[t] = all;
    });
  }
  for (auto& thread : threads) thread.join();
  for (bool all : agreed) EXPECT_TRUE(all);
}

}  // namespace
}  // namespace kemu::platform::macos
