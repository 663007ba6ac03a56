// Text recognition with Tesseract's LSTM engine: one engine per language list, loaded on first use
// and kept for the life of the process.
#include "platform/tesseract/tesseract_recognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kemu::platform {
namespace {

// Debian's language data; the library's built-in default is tried when it is missing.
constexpr const char* kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// The platform's language tags and Tesseract's model names.
std::string modelName(std::string_view tag) {
  if (tag.starts_with("zh-Hans") || tag == "zh" || tag.starts_with("zh-CN")) return "chi_sim";
  if (tag.starts_with("ru")) return "rus";
  if (tag.starts_with("en")) return "eng";
  return {};
}

std::string modelList(const std::vector<std::string>& languages) {
  std::string out;
  for (const std::string& tag : languages) {
    std::string model = modelName(tag);
    if (model.empty() || ("+" + out + "+").find("+" + model + "+") != std::string::npos) continue;
    if (!out.empty()) out += '+';
    out += model;
  }
  return out.empty() ? "eng" : out;
}

// Decodes one UTF-8 scalar at `i` and moves past it; a broken byte counts as itself.
char32_t nextScalar(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = 1;
  char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t k = 1; k < n; ++k) v = (v << 6) | (byte(i + k) & 0x3F);
  i += n;
  return v;
}

// Scripts written without spaces between words: CJK punctuation, kana and ideographs, and the
// full-width forms. Hangul is left out, since Korean separates words with spaces.
bool isCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// The Chinese model separates every ideograph with a blank; blanks between two CJK characters
// go, all others stay.
std::string joinCjk(const std::string& text) {
  struct Piece {
    char32_t scalar;
    std::string_view bytes;
  };
  std::vector<Piece> pieces;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = nextScalar(text, i);
    pieces.push_back({c, std::string_view(text).substr(start, i - start)});
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].scalar == U' ') {
      size_t j = i;
      while (j < pieces.size() && pieces[j].scalar == U' ') ++j;
      if (i > 0 && j < pieces.size() && isCjk(pieces[i - 1].scalar) && isCjk(pieces[j].scalar)) {
        i = j - 1;
        continue;
      }
    }
    out += pieces[i].bytes;
  }
  return out;
}

std::string trimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// One loaded model set. Tesseract's engine is not safe for two threads at once, so each has
// its own lock; different engines run side by side.
class Engine {
 public:
  explicit Engine(std::string models) : models_(std::move(models)) {}

  std::vector<RecognizedText> recognize(const Image& image) {
    std::lock_guard lock(mutex_);
    // The engine's own worker threads (OpenMP) only spin against the other pass's engine: each
    // engine runs on its caller's thread alone.
    omp_set_max_active_levels(0);
    if (!loaded_) load();
    if (!ready_ || image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width * image.height * 4)) {
      return {};
    }

    Pix* pix = pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 32);
    if (pix == nullptr) return {};
    l_uint32* data = pixGetData(pix);
    l_int32 wpl = pixGetWpl(pix);
    const uint8_t* src = image.rgba.data();
    for (int64_t y = 0; y < image.height; ++y) {
      l_uint32* line = data + y * wpl;
      for (int64_t x = 0; x < image.width; ++x, src += 4) {
        composeRGBPixel(src[0], src[1], src[2], line + x);
      }
    }
    api_.SetImage(pix);
    pixDestroy(&pix);
    // Screen text; the resolution only steers size heuristics, and stating it keeps the engine
    // from guessing (and from saying so).
    api_.SetSourceResolution(144);

    std::vector<RecognizedText> out;
    if (api_.Recognize(nullptr) == 0) {
      std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
      const double w = static_cast<double>(image.width);
      const double h = static_cast<double>(image.height);
      if (it) {
        do {
          std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
          if (!utf8) continue;
          std::string text = joinCjk(trimEnd(utf8.get()));
          if (text.find_first_not_of(' ') == std::string::npos) continue;
          int left = 0, top = 0, right = 0, bottom = 0;
          if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
          RecognizedText line;
          line.text = std::move(text);
          line.confidence =
              std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
          line.box = Rect{left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h};
          out.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
      }
    }
    api_.Clear();
    return out;
  }

 private:
  void load() {
    // Some of the engine's variables ("debug_file") are process-wide, and the two passes set up
    // their engines side by side: one set-up at a time.
    static std::mutex setup;
    std::lock_guard lock(setup);
    loaded_ = true;
    // The engine's diagnostics would otherwise go to standard error.
    api_.SetVariable("debug_file", "/dev/null");
    // No dictionaries: the recogniser reports what it sees, without language correction.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg",   "load_unambig_dawg",
                                   "load_punc_dawg",   "load_number_dawg", "load_bigram_dawg",
                                   "debug_file"};
    std::vector<std::string> values{"0", "0", "0", "0", "0", "0", "/dev/null"};
    for (const char* path : {kTessdata, static_cast<const char*>(nullptr)}) {
      if (api_.Init(path, models_.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                    false) == 0) {
        ready_ = true;
        break;
      }
    }
    if (!ready_) return;
    // A window holds columns (navigation, list, pane): find the blocks rather than read one.
    api_.SetPageSegMode(tesseract::PSM_AUTO);
  }

  std::string models_;
  std::mutex mutex_;
  tesseract::TessBaseAPI api_;
  bool loaded_ = false;
  bool ready_ = false;
};

class TesseractRecognizer final : public TextRecognizer {
 public:
  std::vector<RecognizedText> recognize(const Image& image,
                                        const std::vector<std::string>& languages) override {
    return engine(languages).recognize(image);
  }

  // Each list has an engine of its own, so the runs go side by side; the answers are those of
  // running them one after the other.
  std::vector<std::vector<RecognizedText>> recognizeEach(
      const Image& image, const std::vector<std::vector<std::string>>& languageLists) override {
    std::vector<std::future<std::vector<RecognizedText>>> runs;
    for (size_t i = 1; i < languageLists.size(); ++i) {
      Engine& e = engine(languageLists[i]);
      runs.push_back(std::async(std::launch::async, [&e, &image] { return e.recognize(image); }));
    }
    std::vector<std::vector<RecognizedText>> out;
    if (languageLists.empty()) return out;
    out.push_back(engine(languageLists[0]).recognize(image));
    for (auto& run : runs) out.push_back(run.get());
    return out;
  }

 private:
  Engine& engine(const std::vector<std::string>& languages) {
    std::string models = modelList(languages);
    std::lock_guard lock(mutex_);
    auto& slot = engines_[models];
    if (!slot) slot = std::make_unique<Engine>(models);
    return *slot;
  }

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Engine>> engines_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeTesseractRecognizer() {
  return std::make_unique<TesseractRecognizer>();
}

}  // namespace kemu::platform
