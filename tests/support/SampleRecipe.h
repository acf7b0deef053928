#pragma once
// One recipe with every field filled, for tests that store, archive, convert or show recipes:
// Chinese text, quotes, a ticked-off ingredient, two steps (the second without a picture), a tip.

#include <string>

#include "model/CookItem.h"

namespace testsupport {

CookItem sampleRecipe(const std::string& id = "1024");

}  // namespace testsupport
