// Text recognition with Tesseract's LSTM engine: one engine per language list, loaded on first use
// and kept for the life of the process.
#include "platform/tesseract/tesseract_recognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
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

// The engine's own enlargement of every page, see Engine::prepared.
constexpr float kEnlarge = 1.25f;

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

// Latin and Cyrillic letters that are drawn alike. `small` is the Cyrillic lower-case letter
// that looks like a small Latin capital (н beside H), told apart by its height.
struct Homoglyph {
  char32_t latin, cyrillic, small;
};
constexpr Homoglyph kHomoglyphs[] = {
    {U'A', U'\u0410', 0},         {U'B', U'\u0412', U'\u0432'}, {U'C', U'\u0421', 0},
    {U'E', U'\u0415', 0},         {U'H', U'\u041D', U'\u043D'}, {U'K', U'\u041A', U'\u043A'},
    {U'M', U'\u041C', U'\u043C'}, {U'O', U'\u041E', 0},         {U'P', U'\u0420', 0},
    {U'T', U'\u0422', U'\u0442'}, {U'X', U'\u0425', 0},         {U'Y', U'\u0423', 0},
    {U'a', U'\u0430', 0},         {U'c', U'\u0441', 0},         {U'e', U'\u0435', 0},
    {U'o', U'\u043E', 0},         {U'p', U'\u0440', 0},         {U'x', U'\u0445', 0},
    {U'y', U'\u0443', 0}};

const Homoglyph* byLatin(char32_t c) {
  for (const Homoglyph& h : kHomoglyphs) {
    if (h.latin == c) return &h;
  }
  return nullptr;
}

const Homoglyph* byCyrillic(char32_t c) {
  for (const Homoglyph& h : kHomoglyphs) {
    if (h.cyrillic == c) return &h;
  }
  return nullptr;
}

bool isLatinLetter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool isCyrillic(char32_t c) {
  return c >= 0x0400 && c <= 0x04FF;
}

// Small letters without ascender or descender: their height is the line's x-height.
bool isXHeightLetter(char32_t c) {
  return std::u32string_view(
             U"acemnorsuvwxz\u0430\u0432\u0433\u0435\u0438\u043A\u043C\u043D"
             U"\u043B\u043E\u043F\u0441\u0442\u0445")
             .find(c) != std::u32string_view::npos;
}

struct Symbol {
  char32_t scalar;
  int height;  // pixels
};
using Word = std::vector<Symbol>;

void encodeUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// With two scripts loaded the engine picks a model per word, and a word drawn only in letters
// that both scripts share ("на", "a") is a coin toss: it reads "Ha" amid Russian or "а" amid
// English. Such a word takes the script of the line's unmistakable letters; a line without a
// clear majority is left alone, as is every word holding a letter of one script only.
void settleHomoglyphs(std::vector<Word>& words) {
  int latin = 0, cyrillic = 0, xHeight = 0;
  for (const Word& w : words) {
    for (const Symbol& s : w) {
      latin += isLatinLetter(s.scalar) && byLatin(s.scalar) == nullptr;
      cyrillic += isCyrillic(s.scalar) && byCyrillic(s.scalar) == nullptr;
      if (isXHeightLetter(s.scalar)) xHeight = std::max(xHeight, s.height);
    }
  }
  if (latin == cyrillic) return;
  const bool toCyrillic = cyrillic > latin;
  for (Word& w : words) {
    bool ambiguous = false;
    for (const Symbol& s : w) {
      const bool letter = isLatinLetter(s.scalar) || isCyrillic(s.scalar);
      if (!letter) continue;
      const bool shared =
          toCyrillic ? byLatin(s.scalar) != nullptr : byCyrillic(s.scalar) != nullptr;
      if (!shared) {
        ambiguous = false;
        break;
      }
      ambiguous = true;
    }
    if (!ambiguous) continue;
    for (Symbol& s : w) {
      if (toCyrillic) {
        if (const Homoglyph* h = byLatin(s.scalar)) {
          // A capital no taller than the small letters is the Cyrillic small-capital form.
          const bool small = h->small != 0 && xHeight > 0 && s.height * 5 < xHeight * 6;
          s.scalar = small ? h->small : h->cyrillic;
        }
      } else if (const Homoglyph* h = byCyrillic(s.scalar)) {
        s.scalar = h->latin;
      }
    }
  }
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

    Pix* page = prepared(image);
    if (page == nullptr) return {};
    const double w = pixGetWidth(page);
    const double h = pixGetHeight(page);
    api_.SetImage(page);
    pixDestroy(&page);
    // Screen text at two pixels a point, as ocrLines hands it over, then enlarged: stating the
    // resolution keeps the engine from guessing (and from saying so).
    api_.SetSourceResolution(static_cast<int>(std::lround(144 * kEnlarge)));

    std::vector<RecognizedText> out;
    if (api_.Recognize(nullptr) == 0) {
      std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
      if (it && !it->Empty(tesseract::RIL_SYMBOL)) readLines(*it, w, h, out);
    }
    api_.Clear();
    return out;
  }

 private:
  // Grey, then enlarged: the Debian (fast) models read screen text most reliably with glyphs of
  // about 30 to 35 pixels, which 12- to 14-point text at two pixels a point (what ocrLines hands
  // over) becomes. Measured, not derived: the Chinese model is touchy about resampling, and
  // factors of 1.1, 1.2 or 1.3 each lose a rendered line somewhere that 1.25 reads.
  static Pix* prepared(const Image& image) {
    Pix* colour =
        pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 32);
    if (colour == nullptr) return nullptr;
    l_uint32* data = pixGetData(colour);
    l_int32 wpl = pixGetWpl(colour);
    const uint8_t* src = image.rgba.data();
    for (int64_t y = 0; y < image.height; ++y) {
      l_uint32* line = data + y * wpl;
      for (int64_t x = 0; x < image.width; ++x, src += 4) {
        composeRGBPixel(src[0], src[1], src[2], line + x);
      }
    }
    Pix* grey = pixConvertRGBToLuminance(colour);
    pixDestroy(&colour);
    if (grey == nullptr) return nullptr;
    Pix* bigger = pixScaleGrayLI(grey, kEnlarge, kEnlarge);
    if (bigger == nullptr) return grey;
    pixDestroy(&grey);
    return bigger;
  }

  // One entry per text line, read symbol by symbol so that the homoglyphs can be settled; boxes
  // normalised to the page of w × h pixels, origin at the bottom left.
  static void readLines(tesseract::ResultIterator& it, double w, double h,
                        std::vector<RecognizedText>& out) {
    RecognizedText line;
    std::vector<Word> words;
    bool open = false;
    auto finish = [&] {
      if (!open) return;
      open = false;
      settleHomoglyphs(words);
      std::string text;
      for (const Word& word : words) {
        if (word.empty()) continue;
        if (!text.empty()) text += ' ';
        for (const Symbol& s : word) encodeUtf8(s.scalar, text);
      }
      words.clear();
      text = joinCjk(text);
      if (text.find_first_not_of(' ') == std::string::npos) return;
      line.text = std::move(text);
      out.push_back(std::move(line));
    };
    do {
      if (it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        finish();
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
        open = true;
        line = RecognizedText{};
        line.confidence = std::clamp(it.Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
        line.box = Rect{left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h};
      }
      if (!open) continue;
      if (it.IsAtBeginningOf(tesseract::RIL_WORD) || words.empty()) words.emplace_back();
      std::unique_ptr<char[]> utf8(it.GetUTF8Text(tesseract::RIL_SYMBOL));
      if (!utf8) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      it.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom);
      const std::string symbol = utf8.get();
      for (size_t i = 0; i < symbol.size();) {
        char32_t c = nextScalar(symbol, i);
        if (c != U' ' && c != U'\n' && c != U'\r') words.back().push_back({c, bottom - top});
      }
    } while (it.Next(tesseract::RIL_SYMBOL));
    finish();
  }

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
    // Without the fixed-pitch model for CJK the layout drops short runs of ideographs ("王芳")
    // as non-text.
    if (models_.find("chi_sim") != std::string::npos) {
      api_.SetVariable("textord_use_cjk_fp_model", "1");
    }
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
