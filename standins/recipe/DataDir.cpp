#include "recipe/RecipeService.h"

#ifndef LUMORA_STANDIN_DATA_DIR
#define LUMORA_STANDIN_DATA_DIR "."
#endif

namespace standins::recipe {

// Falls back to the working directory when the build defines no folder.
std::filesystem::path defaultDataDir() { return LUMORA_STANDIN_DATA_DIR; }

}  // namespace standins::recipe
