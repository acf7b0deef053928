#pragma once
// Small helpers for View::describe overrides.

#include <string>

#include "kit/Image.h"
#include "kit/ui/Pictures.h"

namespace kit::ui {

// Appends ` key="value"` with quotes, backslashes and line breaks escaped.
inline void dumpText(std::string& out, const char* key, const std::string& value) {
  out += ' ';
  out += key;
  out += "=\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '"';
}

// Appends ` key="name"` for a picture loaded by name (nothing for an unnamed or empty one).
inline void dumpPicture(std::string& out, const char* key, const Image& image) {
  const std::string name = imageName(image);
  if (!name.empty()) dumpText(out, key, name);
}

}  // namespace kit::ui
