#include "platform/tesseract/tesseract_recognizer.h"

namespace kemu::platform {
namespace {

// Placeholder until the recogniser lands: reads nothing.
class NoRecognizer final : public TextRecognizer {
 public:
  std::vector<RecognizedText> recognize(const Image&, const std::vector<std::string>&) override {
    return {};
  }
};

}  // namespace

std::unique_ptr<TextRecognizer> makeTesseractRecognizer() { return std::make_unique<NoRecognizer>(); }

}  // namespace kemu::platform
