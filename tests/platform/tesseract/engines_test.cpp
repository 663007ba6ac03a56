// Tesseract engines set up from several threads at once: their process-wide variables are
// written one set-up at a time (a thread sanitizer shows the race otherwise), and every
// recogniser reads the same.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "platform/tesseract/tesseract_recognizer.h"

namespace kemu::platform {
namespace {

// A white image with one dark bar: something for the engines to look at.
Image barImage() {
  Image image{.width = 120, .height = 40};
  image.rgba.assign(static_cast<size_t>(image.width * image.height * 4), 255);
  for (int64_t y = 15; y < 25; ++y) {
    for (int64_t x = 10; x < 110; ++x) {
      uint8_t* p = image.rgba.data() + (y * image.width + x) * 4;
      p[0] = p[1] = p[2] = 0;
    }
  }
  return image;
}

TEST(TesseractEngines, SetUpSideBySideFromSeveralThreads) {
  const Image image = barImage();
  const std::vector<std::vector<std::string>> passes{{"zh-Hans", "en-US"}, {"ru-RU", "en-US"}};
  constexpr int kThreads = 3;
  std::vector<std::vector<std::vector<RecognizedText>>> results(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      auto recognizer = makeTesseractRecognizer();
      start.arrive_and_wait();
      results[i] = recognizer->recognizeEach(image, passes);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(results[i].size(), passes.size());
    for (size_t pass = 0; pass < passes.size(); ++pass) {
      ASSERT_EQ(results[i][pass].size(), results[0][pass].size()) << i;
      for (size_t k = 0; k < results[i][pass].size(); ++k) {
        EXPECT_EQ(results[i][pass][k].text, results[0][pass][k].text);
      }
    }
  }
}

}  // namespace
}  // namespace kemu::platform
