#include "core/unicode.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

namespace kemu::unicode {

std::string lowercase(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string firstCharacters(std::string_view utf8, size_t count) {
  // Pure ASCII without CR cannot hold a multi-code-point cluster: cut bytes directly.
  bool simple = true;
  for (char c : utf8) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') {
      simple = false;
      break;
    }
  }
  if (simple) return std::string(utf8.substr(0, std::min(count, utf8.size())));

  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  // Built once per thread: creating a break iterator costs far more than using one.
  thread_local std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::string out;
  if (!characters) {
    text.toUTF8String(out);
    return out;
  }
  characters->setText(text);
  int32_t end = characters->first();
  for (size_t i = 0; i < count; ++i) {
    int32_t next = characters->next();
    if (next == icu::BreakIterator::DONE) {
      end = text.length();
      break;
    }
    end = next;
  }
  text.tempSubString(0, end).toUTF8String(out);
  return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return false;
  auto normal = [&](std::string_view s) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    return nfd->normalize(text, status);
  };
  icu::UnicodeString na = normal(a);
  icu::UnicodeString nb = normal(b);
  return U_SUCCESS(status) && na == nb;
}

}  // namespace kemu::unicode
