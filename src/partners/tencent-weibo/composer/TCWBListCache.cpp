/*
 * Merges newly received friends or topics into a cache file in the background.
 * TCWBListCache::merge queues a job that reads the stored array, adds the entries it lacks and
 * writes the whole array back. All merges share one queue of width one, so two merges into the
 * same file do not overwrite each other's additions.
 */
#include "partners/tencent-weibo/composer/TCWBListCache.h"

#include <algorithm>
#include <set>

#include "kit/Log.h"
#include "kit/OperationQueue.h"
#include "partners/tencent-weibo/composer/FileStreame.h"

namespace tcwb {
namespace {

kit::OperationQueue& worker() {
  static auto* queue = new kit::OperationQueue(1);  // process lifetime: merges may outlive a screen
  return *queue;
}

std::string textOf(const kit::Value& value, const char* key) {
  if (const kit::Value* field = value.find(key))
    if (const std::string* text = field->asString()) return *text;
  return {};
}

}  // namespace

// Stored records win: an item with a known name is dropped, not used as an update. Stored a, b
// with items b, c, c gives a, b, c.
kit::Array mergeFriends(kit::Array stored, const kit::Array& items) {
  std::set<std::string> names;
  for (const kit::Value& friendRecord : stored) names.insert(textOf(friendRecord, "name"));
  for (const kit::Value& item : items) {
    if (!item.asDictionary()) continue;
    if (names.insert(textOf(item, "name")).second) stored.push_back(item);
  }
  return stored;
}

// The file holds plain strings while the items are records, so only their "text" is compared and
// stored.
kit::Array mergeTopics(kit::Array stored, const kit::Array& items) {
  std::set<std::string> texts;
  for (const kit::Value& topic : stored)
    if (const std::string* text = topic.asString()) texts.insert(*text);
  for (const kit::Value& item : items) {
    const kit::Value* text = item.find("text");
    if (!text || !text->asString()) continue;
    if (texts.insert(*text->asString()).second) stored.emplace_back(*text->asString());
  }
  return stored;
}

void TCWBListCache::merge(std::filesystem::path path, Kind kind, kit::Array items) {
  // The job owns its path and items, so it does not depend on the caller's copies.
  worker().add([path = std::move(path), kind, items = std::move(items)](const kit::CancelFlag&) {
    auto read = FileStreame::readArrayToMerge(path);
    if (!read) {
      kit::log(kit::LogLevel::Warning, "cache not merged: %s", read.error().describe().c_str());
      return;
    }
    kit::Array stored = std::move(*read);
    stored = kind == Kind::Friends ? mergeFriends(std::move(stored), items) : mergeTopics(std::move(stored), items);
    if (!FileStreame::writeArray(path, stored))
      kit::log(kit::LogLevel::Warning, "cache not written: %s", path.string().c_str());
  });
}

bool TCWBListCache::waitUntilIdle(std::chrono::milliseconds limit) { return worker().waitUntilAllDone(limit); }

}  // namespace tcwb
