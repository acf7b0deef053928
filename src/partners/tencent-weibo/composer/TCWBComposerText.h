#pragma once
// The composer screens' texts (the "Language" table of the app package) and the character-wise text
// helpers they share.

#include <cstddef>
#include <string>

namespace tcwb {

// The screen text for a "Language" key; the key itself when the table has none.
std::string composerText(const std::string& key);

// Characters are code points.
std::size_t characterCount(const std::string& text);
std::size_t byteOffsetOfCharacter(const std::string& text, std::size_t characters);
std::string firstCharacters(const std::string& text, std::size_t characters);

}  // namespace tcwb
