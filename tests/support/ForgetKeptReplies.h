#pragma once
// Drops from the disk cache every reply of the recipe stand-in the app asked for so far (under the
// Wi-Fi address it asked them at), so that a screen opened next finds nothing kept: a table that
// opens one screen after another, each with nothing kept, calls it between them.

#include <string>

#include "model/StringHelper.h"
#include "store/DiskCache.h"
#include "support/RecipeStandin.h"

namespace testsupport {

inline void forgetKeptReplies(RecipeStandin& standin) {
  for (const auto& request : standin.requests().withPathEnding("")) {
    const std::string url =
        "http://" + standin.wifiHost() + request.path + (request.query.empty() ? "" : "?" + request.query);
    DiskCache::sharedCache().removeCacheForKey(md5(url));
  }
}

}  // namespace testsupport
