#pragma once
// What a double and a triple click select in typed text, as the desktop's fields do: the word the
// click falls in (a run of letters and digits, a run of Han, kana or Hangul characters, a run of
// blanks, or one sign), and the line it falls in (between line feeds).

#include <cstddef>
#include <string_view>

#include "kit/ui/TextField.h"

namespace kit {

// The word around code point `location` of `text` (the one before it at the text's end); empty
// for an empty text.
TextRange wordAround(std::string_view text, std::size_t location);
// The line around code point `location`: from the line feed before it to the one after it, neither
// included.
TextRange lineAround(std::string_view text, std::size_t location);

}  // namespace kit
