// Text recognition with Tesseract's LSTM engine: a few engines per language list, loaded on first
// use and kept for the life of the process, reading groups of a page's lines side by side.
#include "platform/tesseract/tesseract_recognizer.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <sched.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kemu::platform {
namespace {

// Debian's language data; the library's built-in default is tried when it is missing.
constexpr const char* kTessdata = "/usr/share/tesseract-ocr/5/tessdata";

// The engine's own enlargement of every page, see preparedPage.
constexpr float kEnlarge = 1.25f;

// Screen text at two pixels a point, as ocrLines hands it over, then enlarged: stating the
// resolution keeps the engine from guessing (and from saying so).
constexpr int kResolution = 180;

// Lines read together. Alone, or two by two, a line loses what the engine learns from its
// neighbours (the height of short rows of ideographs, the script of the words before): "王芳"
// comes back as Latin, "pm" as Cyrillic. From three lines on every rendered line reads as in the
// whole page.
constexpr size_t kGroupLines = 4;

// Room around a group, in page pixels: with less the engine clips the outer lines (12 is the
// least that still reads every rendered line). Never more than half the way to the next line.
constexpr int kMargin = 20;

// Engines per language list at most: each holds its models (about 50 MB for Chinese with
// English, 15 MB for Russian with English), and a chat list has some four groups.
constexpr int kMaxEngines = 4;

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

// Grey, then enlarged: the Debian (fast) models read screen text most reliably with glyphs
// of about 30 to 35 pixels, which 12- to 14-point text at two pixels a point (what ocrLines
// hands over) becomes. Measured, not derived: the Chinese model is touchy about resampling,
// and factors of 1.1, 1.2 or 1.3 each lose a rendered line somewhere that 1.25 reads.
Pix* preparedPage(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width * image.height * 4)) {
    return nullptr;
  }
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

// A rectangle of page pixels, right and bottom edges outside.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool overlapsX(const Box& o) const { return left < o.right && o.left < right; }
  bool overlapsY(const Box& o) const { return top < o.bottom && o.top < bottom; }
};

// Lines of one block read together: `core` holds their boxes, `crop` adds the room around
// them.
struct Group {
  Box core, crop;
};

// Consecutive lines of each block in groups of about kGroupLines, each with room around it
// that reaches at most half the way to any other group, so that no group sees a piece of
// another's.
std::vector<Group> groupLines(const std::vector<std::vector<Box>>& blocks, int w, int h) {
  std::vector<Group> out;
  for (const auto& lines : blocks) {
    const size_t n = lines.size();
    const size_t groups = std::max<size_t>(1, (n + kGroupLines / 2) / kGroupLines);
    for (size_t g = 0; g < groups; ++g) {
      Box core{w, h, 0, 0};
      for (size_t i = g * n / groups; i < (g + 1) * n / groups; ++i) {
        core.left = std::min(core.left, lines[i].left);
        core.top = std::min(core.top, lines[i].top);
        core.right = std::max(core.right, lines[i].right);
        core.bottom = std::max(core.bottom, lines[i].bottom);
      }
      if (core.left >= core.right || core.top >= core.bottom) continue;
      out.push_back({core, core});
    }
  }
  for (Group& g : out) {
    int above = kMargin, below = kMargin, before = kMargin, after = kMargin;
    for (const Group& o : out) {
      const Box& c = g.core;
      const Box& b = o.core;
      if (&o == &g) continue;
      if (c.overlapsX(b)) {
        if (b.bottom <= c.top) above = std::min(above, (c.top - b.bottom) / 2);
        if (b.top >= c.bottom) below = std::min(below, (b.top - c.bottom) / 2);
      }
      if (c.overlapsY(b)) {
        if (b.right <= c.left) before = std::min(before, (c.left - b.right) / 2);
        if (b.left >= c.right) after = std::min(after, (b.left - c.right) / 2);
      }
    }
    g.crop = {std::max(0, g.core.left - before), std::max(0, g.core.top - above),
              std::min(w, g.core.right + after), std::min(h, g.core.bottom + below)};
  }
  return out;
}

// One loaded model set. Tesseract's engine is not safe for two threads at once: a request
// uses each engine from one thread.
class Engine {
 public:
  // Some of the engine's variables ("debug_file") are process-wide: called while no engine
  // of the process reads.
  bool load(const std::string& models) {
    // The engine's diagnostics would otherwise go to standard error.
    api_.SetVariable("debug_file", "/dev/null");
    // No dictionaries: the recogniser reports what it sees, without language correction.
    std::vector<std::string> names{"load_system_dawg", "load_freq_dawg",   "load_unambig_dawg",
                                   "load_punc_dawg",   "load_number_dawg", "load_bigram_dawg",
                                   "debug_file"};
    std::vector<std::string> values{"0", "0", "0", "0", "0", "0", "/dev/null"};
    for (const char* path : {kTessdata, static_cast<const char*>(nullptr)}) {
      if (api_.Init(path, models.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                    false) == 0) {
        // Without the fixed-pitch model for CJK the layout drops short runs of ideographs
        // ("王芳") as non-text.
        if (models.find("chi_sim") != std::string::npos) {
          api_.SetVariable("textord_use_cjk_fp_model", "1");
        }
        return true;
      }
    }
    return false;
  }

  // The whole page's lines in groups. A window holds columns (navigation, list, pane): the
  // layout finds the blocks, and a group never spans two.
  std::vector<Group> layout(Pix* page) {
    // The lists' layouts run side by side: each engine is given a copy of the shared page, as
    // leptonica's reference counts are no atomics.
    Pix* own = pixCopy(nullptr, page);
    if (own == nullptr) return {};
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    api_.SetImage(own);
    pixDestroy(&own);
    api_.SetSourceResolution(kResolution);
    std::vector<std::vector<Box>> blocks;
    std::unique_ptr<tesseract::PageIterator> it(api_.AnalyseLayout());
    if (it) {
      do {
        Box b;
        if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &b.left, &b.top, &b.right, &b.bottom)) {
          continue;
        }
        if (blocks.empty() || it->IsAtBeginningOf(tesseract::RIL_BLOCK)) blocks.emplace_back();
        blocks.back().push_back(b);
      } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api_.Clear();
    return groupLines(blocks, pixGetWidth(page), pixGetHeight(page));
  }

  // The lines of one group as one block of text, boxes normalised to the whole page. The
  // group is cut out rather than marked with SetRectangle, with which the LSTM engine reads
  // some regions as garbage.
  void read(Pix* page, const Group& group, std::vector<RecognizedText>& out) {
    const Box& c = group.crop;
    ::Box* box = boxCreate(c.left, c.top, c.right - c.left, c.bottom - c.top);
    Pix* cut = box != nullptr ? pixClipRectangle(page, box, nullptr) : nullptr;
    boxDestroy(&box);
    if (cut == nullptr) return;
    api_.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    api_.SetImage(cut);
    pixDestroy(&cut);
    api_.SetSourceResolution(kResolution);
    if (api_.Recognize(nullptr) == 0) {
      std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
      if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
        readLines(*it, group, pixGetWidth(page), pixGetHeight(page), out);
      }
    }
    api_.Clear();
  }

 private:
  // One entry per text line, read symbol by symbol so that the homoglyphs can be settled;
  // boxes normalised to the page of w × h pixels, origin at the bottom left. A line whose
  // centre lies outside the group's own lines is a neighbour's edge and is left to the
  // neighbour.
  static void readLines(tesseract::ResultIterator& it, const Group& group, double w, double h,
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
    const int dx = group.crop.left, dy = group.crop.top;
    do {
      if (it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        finish();
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
        left += dx, right += dx, top += dy, bottom += dy;
        const int cx = (left + right) / 2, cy = (top + bottom) / 2;
        const Box& core = group.core;
        if (cx < core.left || cx >= core.right || cy < core.top || cy >= core.bottom) continue;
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

  tesseract::TessBaseAPI api_;
};

// Engine set-ups write process-wide variables: each waits until no engine of the process
// reads.
std::shared_mutex& setupLock() {
  static std::shared_mutex lock;
  return lock;
}

// The cores this process may run on.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// The engines of one language list; a request holds the pool for its whole run.
struct Pool {
  std::string models;
  std::mutex mutex;
  std::vector<std::unique_ptr<Engine>> engines;
  bool failed = false;  // the models do not load
};

// Loads engines until every pool has `wanted` (or its models fail).
void grow(const std::vector<Pool*>& pools, const std::vector<size_t>& wanted) {
  std::unique_lock setup(setupLock());
  for (size_t p = 0; p < pools.size(); ++p) {
    while (!pools[p]->failed && pools[p]->engines.size() < wanted[p]) {
      auto engine = std::make_unique<Engine>();
      if (!engine->load(pools[p]->models)) {
        pools[p]->failed = true;
        break;
      }
      pools[p]->engines.push_back(std::move(engine));
    }
  }
}

// Runs job(i) for every i below n on `threads` threads, the calling one among them.
template <typename Job>
void inParallel(size_t threads, size_t n, Job&& job) {
  std::vector<std::thread> others;
  for (size_t t = 1; t < threads && t < n; ++t) others.emplace_back([&, t] { job(t); });
  if (n > 0) job(0);
  for (auto& t : others) t.join();
}

class TesseractRecognizer final : public TextRecognizer {
 public:
  std::vector<RecognizedText> recognize(const Image& image,
                                        const std::vector<std::string>& languages) override {
    auto out = recognizeEach(image, {languages});
    return out.empty() ? std::vector<RecognizedText>{} : std::move(out.front());
  }

  // The page is prepared once. Each list finds the page's lines with one of its engines,
  // then its engines read the groups of lines side by side, all lists at once. What is read
  // depends on the page alone, not on how many engines there are.
  std::vector<std::vector<RecognizedText>> recognizeEach(
      const Image& image, const std::vector<std::vector<std::string>>& languageLists) override {
    std::vector<std::vector<RecognizedText>> out(languageLists.size());
    Pix* page = preparedPage(image);
    if (page == nullptr) return out;

    // Each pool once, locked in a fixed order, so that two requests never hold one each.
    std::vector<Pool*> pools;
    std::vector<size_t> poolOf;
    for (const auto& languages : languageLists) {
      Pool* p = &pool(modelList(languages));
      auto at = std::find(pools.begin(), pools.end(), p);
      poolOf.push_back(static_cast<size_t>(at - pools.begin()));
      if (at == pools.end()) pools.push_back(p);
    }
    std::vector<Pool*> order = pools;
    std::sort(order.begin(), order.end());
    std::vector<std::unique_lock<std::mutex>> held;
    for (Pool* p : order) held.emplace_back(p->mutex);

    grow(pools, std::vector<size_t>(pools.size(), 1));
    std::vector<std::vector<Group>> groups(pools.size());
    {
      std::shared_lock reading(setupLock());
      inParallel(pools.size(), pools.size(), [&](size_t p) {
        // The engine's own worker threads (OpenMP) would only spin against the other
        // engines.
        omp_set_max_active_levels(0);
        if (!pools[p]->engines.empty()) groups[p] = pools[p]->engines[0]->layout(page);
      });
    }

    const size_t perList = static_cast<size_t>(
        std::clamp(usableCores() / static_cast<int>(pools.size()), 1, kMaxEngines));
    std::vector<size_t> wanted;
    for (const auto& g : groups) wanted.push_back(std::min(perList, g.size()));
    grow(pools, wanted);

    // Workers by list and engine; each list's engines take its groups largest first, so
    // that the last to finish is a small one.
    struct Worker {
      size_t pool, engine;
    };
    std::vector<Worker> workers;
    std::vector<std::vector<size_t>> queue(pools.size());
    for (size_t p = 0; p < pools.size(); ++p) {
      const size_t engines = std::min(pools[p]->engines.size(), groups[p].size());
      for (size_t e = 0; e < engines; ++e) workers.push_back({p, e});
      auto& q = queue[p];
      for (size_t g = 0; g < groups[p].size(); ++g) q.push_back(g);
      auto area = [](const Group& g) {
        return static_cast<int64_t>(g.crop.right - g.crop.left) * (g.crop.bottom - g.crop.top);
      };
      std::stable_sort(q.begin(), q.end(),
                       [&](size_t a, size_t b) { return area(groups[p][a]) > area(groups[p][b]); });
    }
    std::vector<std::vector<std::vector<RecognizedText>>> read(pools.size());
    for (size_t p = 0; p < pools.size(); ++p) read[p].resize(groups[p].size());
    std::vector<std::atomic<size_t>> next(pools.size());
    {
      std::shared_lock reading(setupLock());
      inParallel(workers.size(), workers.size(), [&](size_t w) {
        omp_set_max_active_levels(0);
        const size_t p = workers[w].pool;
        Engine& engine = *pools[p]->engines[workers[w].engine];
        for (size_t i; (i = next[p]++) < queue[p].size();) {
          const size_t g = queue[p][i];
          engine.read(page, groups[p][g], read[p][g]);
        }
      });
    }
    pixDestroy(&page);

    for (size_t i = 0; i < languageLists.size(); ++i) {
      for (auto& lines : read[poolOf[i]]) {
        for (const auto& line : lines) out[i].push_back(line);
      }
    }
    return out;
  }

 private:
  Pool& pool(const std::string& models) {
    std::lock_guard lock(mutex_);
    auto& slot = pools_[models];
    if (!slot) {
      slot = std::make_unique<Pool>();
      slot->models = models;
    }
    return *slot;
  }

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Pool>> pools_;
};

}  // namespace

std::unique_ptr<TextRecognizer> makeTesseractRecognizer() {
  return std::make_unique<TesseractRecognizer>();
}

}  // namespace kemu::platform
