#pragma once
// The first letter the friend picker files a name under: for a Chinese character (U+4E00 to U+9FA5)
// the initial of its most common pinyin reading, from ICU's Han-to-Latin transliteration, looked up
// once per character and kept; an ASCII letter in lower case; "#" for anything else.

namespace tcwb {

char pinyinFirstLetter(char32_t codePoint);

}  // namespace tcwb
