#pragma once
// Where wrapped text breaks into lines, for views that place something inside drawn text (the text
// view's caret and its taps).

#include <cstddef>
#include <string_view>
#include <vector>

#include "kit/ui/Font.h"

namespace kit {

// Where `text` starts each line when word-wrapped to `width` the way labels and text views draw
// it (a line feed starts a line too): byte offsets into `text`, the first 0. A width of 0 or less
// wraps nowhere.
std::vector<std::size_t> wrappedLineStarts(std::string_view text, const Font& font, double width);

}  // namespace kit
