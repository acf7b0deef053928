/*
 * Decodes a picture held in the code, so tests need no image file. Each call decodes afresh and
 * returns a new shared image, or null if decoding fails, which callers should check.
 */
#pragma once
// The smallest picture a request can carry: a 2 x 1 GIF, decoded.

#include <memory>
#include <string_view>

#include "kit/Image.h"

inline std::shared_ptr<const kit::Image> tinyImage() {
  static const unsigned char kTinyGif[] = {'G', 'I',  'F', '8', '9', 'a', 2,    0,    1,    0, 0x80, 0,
                                           0,   0xFF, 0,   0,   0,   0,   0xFF, 0x2C, 0,    0, 0,    0,
                                           2,   0,    1,   0,   0,   2,   2,    0x44, 0x0A, 0, 0x3B};
  auto image = kit::Image::decode(std::string_view(reinterpret_cast<const char*>(kTinyGif), sizeof kTinyGif));
  return image ? std::make_shared<const kit::Image>(*image) : nullptr;
}
