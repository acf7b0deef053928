#pragma once
// The stores' long work that a copy of the app is ended during (a clear of a big shopping list, each
// start-up pass over one): how each is set going, the state that shows it under way, and the state
// once a launch has ended it with nothing lost. For the tests that end the real app as a process of
// its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kit/Paths.h"
#include "support/BigList.h"
#include "support/Spin.h"

namespace apptest::longWork {

namespace bigList = testsupport::bigList;
using testsupport::holds;

// A shopping list big enough that a clear of it, or a pass over it, is still under way when the
// copy is ended.
inline constexpr int kBigList = 30'005;

struct LongWork {
  const char* name;
  std::function<void()> seed;
  bool clearedByHand;  // 购物单 → 清空 → 确定; else the launch's start-up pass
  std::function<testing::AssertionResult()> underWay;
  std::function<testing::AssertionResult()> ended;
};

inline testing::AssertionResult listCleared() {
  const auto rows = bigList::rowsInFile();
  const auto files = bigList::filesInFolder();
  return holds(rows == 0 && files.records == 0 && files.marks == 0 && !bigList::clearMarked())
         << "rows " << rows.value_or(-1) << ", records " << files.records << ", marks " << files.marks
         << ", the clear's mark " << bigList::clearMarked();
}

inline testing::AssertionResult listWhole() {
  const auto rows = bigList::rowsInFile();
  const auto files = bigList::filesInFolder();
  return holds(rows == kBigList && files.records == kBigList && files.marks == 0 &&
               !bigList::fileHoldsTable("cook_rebuild"))
         << "rows " << rows.value_or(-1) << ", records " << files.records << ", marks " << files.marks;
}

// A few rows made, not all: a pass that adds them is under way.
inline testing::AssertionResult someRowsMade() {
  const auto rows = bigList::rowsInFile();
  return holds(rows && *rows > 0 && *rows < kBigList) << "rows " << rows.value_or(-1);
}

inline const LongWork kLongWork[] = {
    {"a clear of a big list",
     [] {
       bigList::addRows(kBigList);
       bigList::writeRecords(kBigList);
     },
     true,
     // The clear has written its mark and marks its entries.
     [] { return holds(bigList::clearMarked()) << "no mark of the clear"; }, listCleared},
    {"a launch finishing a clear a kill cut short",
     [] {
       bigList::addRows(kBigList);
       bigList::writeRecords(kBigList);
       bigList::markClearCutShort(kBigList);
     },
     false,
     // Entries marked one by one, rows still there.
     [] {
       const auto files = bigList::filesInFolder();
       return holds(files.marks > 0 && files.records > 0) << "records " << files.records << ", marks " << files.marks;
     },
     listCleared},
    {"a launch making the list's table again", [] { bigList::writeRecords(kBigList); }, false,
     [] {
       if (!bigList::fileHoldsTable("cook_rebuild")) return holds(false) << "no mark of the table made again";
       return someRowsMade();
     },
     listWhole},
    {"a launch taking back records without their row",
     [] {
       bigList::addRows(0);
       bigList::writeRecords(kBigList);
     },
     false, someRowsMade, listWhole},
};

// The home as the seed of a row finds it: no list, no clear's mark.
inline void clearTheList() {
  std::filesystem::remove_all(bigList::folder());
  std::filesystem::remove(bigList::file());
  std::filesystem::remove(kit::Paths::documents() / "list.clearing");
}

}  // namespace apptest::longWork
