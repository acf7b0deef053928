/*
 * Derives both keys of a friend's name: the section from its first code point alone, the sort text
 * from the whole name through an ICU transliterator. That transliterator is built on first use and
 * shared by all callers behind a mutex, so concurrent callers take turns.
 */
#include "share/atfriends/FriendSortKeys.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "partners/tencent-weibo/composer/PinyinFirstLetter.h"

namespace {

// ICU's transliterators are not safe to share between threads: one, behind a lock, for the process.
class LatinSpelling {
 public:
  std::string of(std::string_view name) {
    std::lock_guard lock(mutex_);
    // Set before the attempt, so a failed creation is not tried again; names then come back as
    // they are, without being upper-cased.
    if (!ready_) {
      ready_ = true;
      UErrorCode status = U_ZERO_ERROR;
      transliterator_.reset(
          icu::Transliterator::createInstance("Han-Latin; Latin-ASCII; Upper", UTRANS_FORWARD, status));
      if (U_FAILURE(status)) transliterator_.reset();
    }
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    if (transliterator_) transliterator_->transliterate(text);
    std::string spelling;
    text.toUTF8String(spelling);
    return spelling;
  }

 private:
  std::mutex mutex_;
  bool ready_ = false;
  std::unique_ptr<icu::Transliterator> transliterator_;
};

LatinSpelling& latinSpelling() {
  static LatinSpelling* spelling = new LatinSpelling;  // kept for the life of the process
  return *spelling;
}

char32_t firstCodePoint(std::string_view name) {
  if (name.empty()) return 0;
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  // Reads a whole code point, so a character outside the basic plane is not cut to half a
  // surrogate pair.
  return static_cast<char32_t>(text.char32At(0));
}

}  // namespace

FriendSortKeys friendSortKeys(std::string_view name) {
  FriendSortKeys keys;
  const char letter = tcwb::pinyinFirstLetter(firstCodePoint(name));
  // The letter comes in lower case: 'w' is 119 - 97 + 65 = 87, which is 'W'. Any result outside a
  // to z files the name under "#".
  keys.section = letter >= 'a' && letter <= 'z' ? std::string(1, static_cast<char>(letter - 'a' + 'A'))
                                                : std::string(kNoLetterSection);
  keys.sort = latinSpelling().of(name);
  return keys;
}
