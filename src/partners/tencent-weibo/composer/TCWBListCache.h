#pragma once
// The composer's cached lists (mutual follows, intimate friends, recent topics), merged page by page
// on one serial worker: each merge reads the whole file, appends the entries it does not hold yet
// and writes it back, so a later page never overwrites an earlier one and the main loop never waits.

#include <chrono>
#include <filesystem>
#include <string>

#include "kit/Value.h"

namespace tcwb {

// Pure merges. Friends are told apart by "name"; a topic item's "text" is stored as a plain string.
// A stored list keeps its order; new entries go to the end.
kit::Array mergeFriends(kit::Array stored, const kit::Array& items);
kit::Array mergeTopics(kit::Array stored, const kit::Array& items);

class TCWBListCache {
 public:
  enum class Kind { Friends, Topics };
  // Queues a merge of `items` into the file at `path`.
  static void merge(std::filesystem::path path, Kind kind, kit::Array items);
  // Tests: waits until every queued merge has been written.
  [[nodiscard]] static bool waitUntilIdle(std::chrono::milliseconds limit);
};

}  // namespace tcwb
