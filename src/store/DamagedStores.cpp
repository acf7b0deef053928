/*
 * Holds notices about troubled stores in memory, one list per kind, until a caller takes them; any
 * not taken are gone when the process ends.
 */
#include "store/DamagedStores.h"

#include <mutex>
#include <utility>

namespace store {

namespace {
// Guards all the lists below. It is not recursive, so a function here must not call another while
// holding it.
std::mutex gMutex;
std::vector<ReplacedStore> gReplaced;
std::vector<UnreadableStore> gUnreadable;
std::vector<std::string> gSetAsideMarks;
std::vector<NotPutBack> gNotPutBack;
}  // namespace

void noteReplacedStore(const std::string& what, const std::string& aside) {
  std::lock_guard lock(gMutex);
  gReplaced.push_back({what, aside});
}

std::vector<ReplacedStore> takeReplacedStores() {
  std::lock_guard lock(gMutex);
  // The swap finishes before the lock is released, so a note made meanwhile lands in the next
  // take.
  return std::exchange(gReplaced, {});
}

void noteUnreadableStore(const std::string& what, const std::filesystem::path& file, Kept kept) {
  std::lock_guard lock(gMutex);
  // Duplicates are kept: noting one store twice yields two entries.
  gUnreadable.push_back({what, file, kept});
}

std::vector<UnreadableStore> takeUnreadableStores() {
  std::lock_guard lock(gMutex);
  return std::exchange(gUnreadable, {});
}

void noteSetAsideMark(const std::string& what) {
  std::lock_guard lock(gMutex);
  gSetAsideMarks.push_back(what);
}

std::vector<std::string> takeSetAsideMarks() {
  std::lock_guard lock(gMutex);
  return std::exchange(gSetAsideMarks, {});
}

void noteNotPutBack(const std::string& what, const std::string& marks) {
  std::lock_guard lock(gMutex);
  gNotPutBack.push_back({what, marks});
}

std::vector<NotPutBack> takeNotPutBack() {
  std::lock_guard lock(gMutex);
  return std::exchange(gNotPutBack, {});
}

}  // namespace store
