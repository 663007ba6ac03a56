// Tesseract engines set up from several threads at once: their process-wide variables are
// written one set-up at a time (a thread sanitizer shows the race otherwise), and every
// recogniser reads the same. A page is read in groups of lines by several engines: what comes
// back does not depend on how many, and no line is read twice or lost between two groups.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <latch>
#include <thread>
#include <vector>

#include "ocr/rendered_text.h"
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

const std::vector<std::vector<std::string>> kPasses{{"zh-Hans", "en-US"}, {"ru-RU", "en-US"}};

// Both passes over `image` by a fresh recogniser on a thread that may use only `cores` cores
// (all of them when 0); the recogniser sizes its engines to what its caller may use.
std::vector<std::vector<RecognizedText>> readOn(int cores, const Image& image) {
  std::vector<std::vector<RecognizedText>> out;
  std::thread reader([&] {
    if (cores > 0) {
      cpu_set_t all, some;
      CPU_ZERO(&some);
      if (sched_getaffinity(0, sizeof all, &all) == 0) {
        for (int c = 0, kept = 0; c < CPU_SETSIZE && kept < cores; ++c) {
          if (CPU_ISSET(c, &all)) CPU_SET(c, &some), ++kept;
        }
        pthread_setaffinity_np(pthread_self(), sizeof some, &some);
      }
    }
    out = makeTesseractRecognizer()->recognizeEach(image, kPasses);
  });
  reader.join();
  return out;
}

TEST(TesseractEngines, ReadTheSameWhateverTheCores) {
  const Image image = testing::renderText(testing::mixedChatLines(), 300, 520, 2.0).image;
  const auto one = readOn(1, image);
  const auto all = readOn(0, image);
  ASSERT_EQ(one.size(), kPasses.size());
  ASSERT_EQ(all.size(), kPasses.size());
  for (size_t pass = 0; pass < kPasses.size(); ++pass) {
    EXPECT_GE(one[pass].size(), 15u) << pass;
    ASSERT_EQ(all[pass].size(), one[pass].size()) << pass;
    for (size_t k = 0; k < one[pass].size(); ++k) {
      EXPECT_EQ(all[pass][k].text, one[pass][k].text) << pass << " " << k;
      EXPECT_EQ(all[pass][k].confidence, one[pass][k].confidence) << pass << " " << k;
      EXPECT_EQ(all[pass][k].box, one[pass][k].box) << pass << " " << k;
    }
  }
}

// Lines 20 points apart, as a chat list draws a name over its preview: the room around one group
// of lines reaches into the next group's, and each line still comes back once, in each pass.
TEST(TesseractEngines, CloseLinesAreEachReadOnce) {
  auto lines = testing::mixedChatLines();
  for (size_t i = 0; i < lines.size(); ++i) lines[i].y = 20 + 20.0 * static_cast<double>(i);
  const double width = 300, height = 330;
  auto rendered = testing::renderText(lines, width, height, 2.0, 13);
  const auto passes = readOn(0, rendered.image);
  ASSERT_EQ(passes.size(), kPasses.size());
  for (size_t pass = 0; pass < kPasses.size(); ++pass) {
    // Per rendered line, the lines read whose centre lies within its ink, top to bottom.
    std::vector<int> found(lines.size(), 0);
    for (const RecognizedText& r : passes[pass]) {
      const double cy = (1 - r.box.y - r.box.height / 2) * height;
      for (size_t i = 0; i < lines.size(); ++i) {
        const Rect& ink = rendered.boxes[i];
        found[i] += cy >= ink.y && cy < ink.y + ink.height;
      }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(found[i], 1) << "pass " << pass << ": \"" << lines[i].text << "\"";
    }
  }
}

}  // namespace
}  // namespace kemu::platform
