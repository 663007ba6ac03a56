// On-device text recognition.
#pragma once

#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/image.h"

namespace kemu::platform {

struct RecognizedText {
  std::string text;
  float confidence = 0;  // 0 to 1
  Rect box;              // normalised to the image, origin at the bottom left
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;

  // One run at the most accurate level, without language correction: the best candidate of
  // every text line, in the recogniser's order. languages: tags in order of preference.
  virtual std::vector<RecognizedText> recognize(const Image& image,
                                                const std::vector<std::string>& languages) = 0;

  // One run per language list over the same image, answered in the lists' order and exactly as
  // recognize() would answer each in turn; a backend may run them side by side.
  virtual std::vector<std::vector<RecognizedText>> recognizeEach(
      const Image& image, const std::vector<std::vector<std::string>>& languageLists) {
    std::vector<std::vector<RecognizedText>> out;
    out.reserve(languageLists.size());
    for (const auto& languages : languageLists) out.push_back(recognize(image, languages));
    return out;
  }
};

}  // namespace kemu::platform
