// The image glue: RGBA images through CGImage and back with the interface's pixel layout, and
// text-recognition results as recognised lines.
#include <gtest/gtest.h>

#include <cmath>

#include "leak_check.h"
#include "platform/macos/glue/images.h"
#include "platform/macos/glue/system.h"

namespace kemu::platform::macos {
namespace {

Image twoByTwo() {
  return Image{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 128}};
}

TEST(Images, AnImageGoesToCGImageAndBackUnchanged) {
  const int freedBefore = fake::providersFreed();
  const Image original = twoByTwo();
  CGImageRef cg = createCGImage(original);
  ASSERT_NE(cg, nullptr);
  const fake::ImageCall call = fake::lastImageCall();
  EXPECT_EQ(call.bitsPerComponent, 8u);
  EXPECT_EQ(call.bitsPerPixel, 32u);
  EXPECT_EQ(call.bytesPerRow, 8u);
  EXPECT_EQ(call.bitmapInfo, static_cast<uint32_t>(kCGImageAlphaPremultipliedLast) |
                                 static_cast<uint32_t>(kCGBitmapByteOrder32Big));
  // The provider's copy of the pixels is freed with the provider, not leaked.
  EXPECT_EQ(fake::providersFreed(), freedBefore + 1);

  ImagePtr back = imageFrom(cg);
  CGImageRelease(cg);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->width, 2);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->rgba, original.rgba);
}

TEST(Images, InconsistentOrEmptyImagesAreRefused) {
  Image shortRows = twoByTwo();
  shortRows.rgba.pop_back();
  EXPECT_EQ(createCGImage(shortRows), nullptr);
  EXPECT_EQ(createCGImage(Image{}), nullptr);
  EXPECT_EQ(createCGImage(Image{-1, 2, {}}), nullptr);
  EXPECT_EQ(imageFrom(nullptr), nullptr);
  CGImageRef empty = fake::image(0, 5, {});
  EXPECT_EQ(imageFrom(empty), nullptr);
  CGImageRelease(empty);
}

TEST(RecognizedLines, TheBestCandidateKeepsItsBoxAndABoundedConfidence) {
  RecognizedText line = recognizedLine("\u4f60\u597d", 0.3f, CGRect{{0.25, 0.5}, {0.5, 0.25}});
  EXPECT_EQ(line.text, "\u4f60\u597d");
  EXPECT_EQ(line.confidence, 0.3f);
  EXPECT_EQ(line.box, (Rect{0.25, 0.5, 0.5, 0.25}));
  const std::pair<float, float> clamped[] = {{-0.5f, 0}, {1.5f, 1}, {std::nanf(""), 0}, {1, 1}};
  for (auto [given, kept] : clamped) {
    EXPECT_EQ(recognizedLine("", given, CGRect{}).confidence, kept) << given;
  }
}

TEST(SystemFacts, CapabilitiesFollowTheSystemVersion) {
  struct Case {
    long major, minor;
    WindowCapture capture;
    bool audio;
  };
  const Case cases[] = {
      {12, 6, WindowCapture::kImmediate, false}, {13, 0, WindowCapture::kImmediate, true},
      {13, 6, WindowCapture::kImmediate, true},  {14, 0, WindowCapture::kShareable, true},
      {15, 2, WindowCapture::kShareable, true},  {26, 0, WindowCapture::kShareable, true},
  };
  for (const Case& c : cases) {
    Capabilities got = capabilitiesFor(c.major, c.minor);
    EXPECT_EQ(got.windowCapture, c.capture) << c.major << "." << c.minor;
    EXPECT_EQ(got.applicationAudio, c.audio) << c.major << "." << c.minor;
  }
}

TEST(SystemFacts, RelativePathsAreTakenAgainstTheWorkingFolder) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"a.png", "/Users/me", "/Users/me/a.png"},
      {"sub/a.png", "/Users/me/", "/Users/me/sub/a.png"},
      {"/tmp/a.png", "/Users/me", "/tmp/a.png"},
      {"a.png", "", "a.png"},
  };
  for (auto [path, folder, expected] : cases) EXPECT_EQ(absolutePath(path, folder), expected);
}

}  // namespace
}  // namespace kemu::platform::macos
