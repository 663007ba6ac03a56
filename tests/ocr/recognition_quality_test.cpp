// The real recogniser behind ocrLines on rendered Chinese, Russian and English lines at one and
// two pixels a point: at least 95 % of every line's characters come back in the line at its place,
// and every box lies within 4 points of the ink. Lines read worse are listed; the figures per
// language and scale are printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "ocr/ocr.h"
#include "ocr/rendered_text.h"
#include "platform/tesseract/tesseract_recognizer.h"
#include "support/in_process.h"
#include "support/recall.h"
#include "support/scene.h"

namespace kemu::ocr {
namespace {

using testing::TextLine;

const char* script(const std::string& text) {
  for (char32_t c : testing::scalarsWithoutBlanks(text)) {
    if (c >= 0x3400 && c <= 0x9FFF) return "zh";
    if (c >= 0x0400 && c <= 0x04FF) return "ru";
  }
  return "en";
}

class RecognitionQuality : public ::testing::Test {
 protected:
  std::unique_ptr<platform::TextRecognizer> recognizer_ = platform::makeTesseractRecognizer();
  testing::InProcess desk_{testing::scene::desktop(), {.recognizer = recognizer_.get()}};
  Context* ctx_ = &desk_.ctx();

  std::vector<TextLine> secondFixture() {
    const char* texts[] = {"张伟",
                           "下班路上买点水果",
                           "Ирина Петрова",
                           "Документы готовы",
                           "Project update",
                           "Can we talk at 5 pm?",
                           "李娜: 好的，没问题",
                           "Встреча перенесена на среду"};
    std::vector<TextLine> lines;
    double y = 40;
    for (const char* t : texts) {
      lines.push_back({t, 36, y});
      y += 38;
    }
    return lines;
  }

  // Lines in two columns, alternating: short runs of ideographs on their own.
  std::vector<TextLine> alternatingFixture() {
    const char* texts[] = {"王芳",       "晚饭吃什么",
                           "Сергей",     "Да, конечно",
                           "OK",         "Новое сообщение от друга",
                           "我们明天见", "Thanks a lot!",
                           "请查收附件", "Как тебя зовут?",
                           "Alex Chen",  "在吗"};
    std::vector<TextLine> lines;
    double y = 30;
    for (size_t i = 0; i < std::size(texts); ++i) {
      lines.push_back({texts[i], i % 2 ? 140.0 : 24.0, y});
      y += 28;
    }
    return lines;
  }

  // Two columns side by side, as a chat list beside the messages: lines at one height stay apart.
  std::vector<TextLine> columnsFixture() {
    const char* left[] = {"文件传输助手", "Ирина", "Project team", "王芳", "Alex"};
    const char* right[] = {"我已经把文件发给你了", "Документы готовы", "See you tomorrow",
                           "晚饭吃什么", "Отправь мне адрес"};
    std::vector<TextLine> lines;
    double y = 40;
    for (size_t i = 0; i < std::size(left); ++i) {
      lines.push_back({left[i], 16, y});
      lines.push_back({right[i], 150, y});
      y += 44;
    }
    return lines;
  }

  void measure();
};

void RecognitionQuality::measure() {
  struct Fixture {
    const char* name;
    std::vector<TextLine> lines;
    double width, height, size;
  };
  const Fixture fixtures[] = {{"chat list", testing::mixedChatLines(), 300, 520, 14},
                              {"names and previews", secondFixture(), 320, 330, 13},
                              {"alternating columns", alternatingFixture(), 300, 360, 12},
                              {"side by side", columnsFixture(), 420, 250, 13}};
  // Per language and scale: lines, lines passing, the lowest recall, the largest box error.
  struct Figure {
    int lines = 0, good = 0;
    double minRecall = 1, maxError = 0;
    double chars = 0, found = 0;
  };
  std::map<std::string, Figure> figures;

  for (const Fixture& f : fixtures) {
    for (double scale : {1.0, 2.0}) {
      auto rendered = testing::renderText(f.lines, f.width, f.height, scale, f.size);
      auto image = std::make_shared<platform::Image>(std::move(rendered.image));
      auto out = ocrLines(*ctx_, image, {0, 0, f.width, f.height}, {});
      for (size_t i = 0; i < f.lines.size(); ++i) {
        const platform::Rect& truth = rendered.boxes[i];
        // The right line: the recognised one whose box centre lies nearest the truth's centre.
        const Line* best = nullptr;
        double bestDistance = 1e9;
        for (const Line& l : out) {
          double dx = l.x + l.w / 2 - (truth.x + truth.width / 2);
          double dy = l.y + l.h / 2 - (truth.y + truth.height / 2);
          double d = dx * dx + dy * dy;
          if (d < bestDistance) {
            bestDistance = d;
            best = &l;
          }
        }
        double r = 0, error = 1e9;
        std::string got;
        if (best != nullptr) {
          got = best->t;
          r = testing::recall(f.lines[i].text, got);
          double x = best->x, y = best->y, w = best->w, h = best->h;
          error = std::max({std::abs(x - truth.x), std::abs(y - truth.y),
                            std::abs(x + w - truth.x - truth.width),
                            std::abs(y + h - truth.y - truth.height)});
        }
        std::string key = std::string(script(f.lines[i].text)) + " @" + (scale == 1 ? "1" : "2");
        Figure& fig = figures[key];
        ++fig.lines;
        fig.good += r >= 0.95 && error <= 4;
        fig.minRecall = std::min(fig.minRecall, r);
        fig.maxError = std::max(fig.maxError, error);
        double n = static_cast<double>(testing::scalarsWithoutBlanks(f.lines[i].text).size());
        fig.chars += n;
        fig.found += r * n;
        EXPECT_GE(r, 0.95) << f.name << " @" << scale << ": \"" << f.lines[i].text << "\" read \""
                           << got << "\"";
        EXPECT_LE(error, 4.0) << f.name << " @" << scale << ": \"" << f.lines[i].text << "\"";
      }
    }
  }
  for (const auto& [key, fig] : figures) {
    std::printf(
        "recognition %s: %.1f %% of characters, %d/%d lines good, lowest line %.3f, "
        "largest box error %.1f pt\n",
        key.c_str(), 100 * fig.found / fig.chars, fig.good, fig.lines, fig.minRecall, fig.maxError);
  }
}

TEST_F(RecognitionQuality, ReadsEachLineInItsPlace) {
  measure();
}

}  // namespace
}  // namespace kemu::ocr
