/*
 * Maps a code point to one lower-case letter or "#". ASCII letters are answered directly, while
 * Han characters go through one shared table that an ICU transliterator fills a character at a
 * time. A mutex covers both the table and the transliterator.
 */
#include "partners/tencent-weibo/composer/PinyinFirstLetter.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <mutex>

namespace tcwb {
namespace {

constexpr char32_t kFirstHan = 0x4E00;
constexpr char32_t kLastHan = 0x9FA5;

class HanInitials {
 public:
  char letterFor(char32_t codePoint) {
    std::lock_guard lock(mutex_);
    // In range only because pinyinFirstLetter checks the bounds first. Zero means not looked up
    // yet; transliterate never returns zero, so a "#" is kept too.
    char& slot = letters_[codePoint - kFirstHan];
    if (slot == 0) slot = transliterate(codePoint);
    return slot;
  }

 private:
  char transliterate(char32_t codePoint) {
    if (!ready_) {
      // Set before the attempt: a failed creation is not repeated, and Han characters then get
      // "#".
      ready_ = true;
      UErrorCode status = U_ZERO_ERROR;
      transliterator_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
      if (U_FAILURE(status)) transliterator_.reset();
    }
    if (!transliterator_) return '#';
    icu::UnicodeString text(static_cast<UChar32>(codePoint));
    transliterator_->transliterate(text);
    // Takes the first ASCII letter of the reading: U+4E2D becomes "zhong" and gives 'z'.
    for (int i = 0; i < text.length(); ++i) {
      const UChar c = text.charAt(i);
      if (c >= 'a' && c <= 'z') return static_cast<char>(c);
      if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    }
    return '#';
  }

  std::mutex mutex_;
  bool ready_ = false;
  std::unique_ptr<icu::Transliterator> transliterator_;
  std::array<char, kLastHan - kFirstHan + 1> letters_{};
};

HanInitials& hanInitials() {
  static HanInitials* initials = new HanInitials;  // kept for the life of the process
  return *initials;
}

}  // namespace

char pinyinFirstLetter(char32_t codePoint) {
  if (codePoint >= 'a' && codePoint <= 'z') return static_cast<char>(codePoint);
  if (codePoint >= 'A' && codePoint <= 'Z') return static_cast<char>(codePoint - 'A' + 'a');
  if (codePoint >= kFirstHan && codePoint <= kLastHan) return hanInitials().letterFor(codePoint);
  return '#';
}

}  // namespace tcwb
