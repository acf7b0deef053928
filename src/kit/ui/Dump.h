#pragma once
// Small helpers for View::describe overrides.

#include <string>

#include "kit/Image.h"
#include "kit/ui/Pictures.h"

namespace kit::ui {

// `"value"` with quotes, backslashes and line breaks escaped: how a tree dump shows a text.
inline std::string quotedValue(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + '"';
}

// Appends ` key="value"`, the value escaped as above.
inline void dumpText(std::string& out, const char* key, const std::string& value) {
  out += ' ';
  out += key;
  out += '=';
  out += quotedValue(value);
}

// Appends ` key="name"` for a picture loaded by name (nothing for an unnamed or empty one).
inline void dumpPicture(std::string& out, const char* key, const Image& image) {
  const std::string name = imageName(image);
  if (!name.empty()) dumpText(out, key, name);
}

}  // namespace kit::ui
