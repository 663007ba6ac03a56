// ocrLines around a recogniser that records what it is shown: the enlargement decision, the crop
// and its fallback, and the conversion to screen points.
#include <gtest/gtest.h>

#include <memory>

#include "ocr/ocr.h"
#include "support/in_process.h"
#include "support/scene.h"

namespace kemu::ocr {
namespace {

using platform::Image;
using platform::ImagePtr;
using platform::RecognizedText;
using platform::Rect;

// Answers every pass with one line covering the whole image, and keeps the images' sizes and
// the language lists in the order asked.
class Recorder final : public platform::TextRecognizer {
 public:
  std::vector<RecognizedText> recognize(const Image& image,
                                        const std::vector<std::string>& languages) override {
    sizes.push_back({image.width, image.height});
    languageLists.push_back(languages);
    return {{languages.front(), 0.5f, {0, 0, 1, 1}}};
  }
  std::vector<std::pair<int64_t, int64_t>> sizes;
  std::vector<std::vector<std::string>> languageLists;
};

class OcrLines : public ::testing::Test {
 protected:
  static ImagePtr image(int64_t w, int64_t h) {
    auto img = std::make_shared<Image>();
    img->width = w;
    img->height = h;
    img->rgba.assign(static_cast<size_t>(w * h * 4), 255);
    return img;
  }

  Recorder recorder_;
  // The desktop's services, the recorder as recogniser.
  testing::InProcess desk_{testing::scene::desktop(), {.recognizer = &recorder_}};
  Context* ctx_ = &desk_.ctx();
};

TEST_F(OcrLines, EnlargesBelowOneAndAHalfPixelsPerPoint) {
  struct Case {
    int64_t w, h;
    double frameWidth;
    std::optional<Rect> crop;
    std::pair<int64_t, int64_t> seen;
  };
  const Case cases[] = {
      {150, 60, 100, {}, {150, 60}},  // exactly 1.5: as it is
      {149, 60, 100, {}, {298, 120}},
      {300, 120, 100, {}, {300, 120}},
      // The scale comes from the whole capture: a crop of a 1.49 capture is still doubled (the
      // cut (14.9, 14.9, 74.5, 29.8) widened to 76 × 31 pixels), a crop of a 2.0 capture is not.
      {149, 60, 100, Rect{10, 10, 50, 20}, {152, 62}},
      {200, 80, 100, Rect{10, 10, 50, 20}, {100, 40}},
  };
  for (const Case& c : cases) {
    recorder_.sizes.clear();
    ocrLines(*ctx_, image(c.w, c.h), {0, 0, c.frameWidth, 40}, c.crop);
    ASSERT_EQ(recorder_.sizes.size(), 2u);
    EXPECT_EQ(recorder_.sizes[0], c.seen) << c.w << " for " << c.frameWidth;
    EXPECT_EQ(recorder_.sizes[1], c.seen);
  }
}

TEST_F(OcrLines, RunsTheChinesePassThenTheRussianOneOverTheSameImage) {
  auto lines = ocrLines(*ctx_, image(200, 100), {0, 0, 100, 50}, {});
  ASSERT_EQ(recorder_.languageLists.size(), 2u);
  EXPECT_EQ(recorder_.languageLists[0], (std::vector<std::string>{"zh-Hans", "en-US"}));
  EXPECT_EQ(recorder_.languageLists[1], (std::vector<std::string>{"ru-RU", "en-US"}));
  // Two whole-image lines without script letters at equal confidence: the Chinese one stays.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].t, "zh-Hans");
}

TEST_F(OcrLines, ConvertsOverTheCroppedRegion) {
  struct Case {
    const char* name;
    Rect frame;
    std::optional<Rect> crop;
    std::array<double, 4> box;  // x, y, w, h of the whole-image line
  };
  // 2 pixels a point.
  const Case cases[] = {
      {"whole window", {100, 50, 200, 100}, {}, {100, 50, 200, 100}},
      {"crop inside", {100, 50, 200, 100}, Rect{150, 60, 40, 30}, {150, 60, 40, 30}},
      // The region is the part of the crop inside the window.
      {"crop over the edge", {100, 50, 200, 100}, Rect{250, 120, 100, 100}, {250, 120, 50, 30}},
      // A crop outside the image fails: the whole image and frame are read.
      {"crop outside", {100, 50, 200, 100}, Rect{400, 400, 10, 10}, {100, 50, 200, 100}},
  };
  for (const Case& c : cases) {
    recorder_.sizes.clear();
    auto lines = ocrLines(*ctx_, image(400, 200), c.frame, c.crop);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].x, c.box[0]) << c.name;
    EXPECT_EQ(lines[0].y, c.box[1]) << c.name;
    EXPECT_EQ(lines[0].w, c.box[2]) << c.name;
    EXPECT_EQ(lines[0].h, c.box[3]) << c.name;
    EXPECT_EQ(recorder_.sizes[0].first, static_cast<int64_t>(c.box[2] * 2)) << c.name;
  }
}

TEST_F(OcrLines, NoImageNoLines) {
  EXPECT_TRUE(ocrLines(*ctx_, nullptr, {0, 0, 100, 100}, {}).empty());
  EXPECT_TRUE(recorder_.sizes.empty());
}

}  // namespace
}  // namespace kemu::ocr
