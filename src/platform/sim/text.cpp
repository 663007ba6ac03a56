// Text recognition on the simulated desktop: canned lines for the windows that have them, the
// real recogniser for every other image.
#include "platform/sim/services.h"
#include "platform/textmodule/loader.h"

namespace kemu::platform::sim {

std::optional<std::vector<RecognizedText>> SimText::canned(
    const Image& image, const std::vector<std::string>& languages) {
  w_.enter();
  const uint64_t serial = w_.origins.of(image);
  std::lock_guard lock(w_.mutex);
  auto it = serial != 0 ? w_.windowsByOrigin.find(serial) : w_.windowsByOrigin.end();
  if (it == w_.windowsByOrigin.end() || it->second->ocr.is_null()) return std::nullopt;
  std::vector<RecognizedText> out;
  if (languages.empty()) return out;
  auto lines = it->second->ocr.find(languages.front());
  if (lines == it->second->ocr.end()) return out;
  for (const auto& line : *lines) {
    RecognizedText r;
    r.text = line.value("t", "");
    r.confidence = static_cast<float>(line.value("c", 0.0));
    if (auto b = line.find("b"); b != line.end()) r.box = rectOf(*b);
    out.push_back(std::move(r));
  }
  return out;
}

TextRecognizer& SimText::real() {
  std::lock_guard lock(mutex_);
  if (!real_) real_ = makeLoadedTextRecognizer();
  return *real_;
}

std::vector<RecognizedText> SimText::recognize(const Image& image,
                                               const std::vector<std::string>& languages) {
  if (auto lines = canned(image, languages)) return std::move(*lines);
  return real().recognize(image, languages);
}

std::vector<std::vector<RecognizedText>> SimText::recognizeEach(
    const Image& image, const std::vector<std::vector<std::string>>& languageLists) {
  // Canned output belongs to the image's window, so one check decides for every list.
  if (canned(image, {}).has_value()) return TextRecognizer::recognizeEach(image, languageLists);
  return real().recognizeEach(image, languageLists);
}

}  // namespace kemu::platform::sim
