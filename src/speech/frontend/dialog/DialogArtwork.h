#pragma once
// The recognition dialog's pictures, carried inside the program as PNG data (DialogArtwork.cpp,
// drawn by scripts/speech_artwork.py) and decoded once, at two pixels per point.
#include <cstddef>
#include <string>
#include <vector>

#include "kit/Image.h"

struct ArtworkEntry {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

const std::vector<ArtworkEntry>& dialogArtworkTable();

// The picture of that name (decoded on first use, then shared); an empty picture for an unknown name.
kit::Image dialogImage(const std::string& name);
