// A fixture that fails a test which leaves fake Core Foundation objects behind or releases one
// too often: the glue's reference counting is checked with every test.
#pragma once

#include <gtest/gtest.h>

#include "fakes/fakes.h"

class LeakChecked : public ::testing::Test {
 protected:
  void SetUp() override { before_ = fake::liveObjects(); }
  void TearDown() override { EXPECT_EQ(fake::liveObjects(), before_) << "fake CF objects leaked"; }

 private:
  long before_ = 0;
};

// Releases a fake's reference at the end of a scope.
template <class Ref>
struct Held {
  Ref ref;
  explicit Held(Ref r) : ref(r) {}
  ~Held() {
    if (ref != nullptr) CFRelease(ref);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  operator Ref() const { return ref; }
};
