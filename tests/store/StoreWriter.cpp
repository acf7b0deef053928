// A program that writes to the favourites and the shopping list in the home that LUMORA_HOME names,
// for the store tests to kill in the middle of its work, and stops itself (SIGSTOP) at the point
// they kill it at:
//   clear-list|clear-favourites marked|removed N   clears that store once, stopped once it has
//                                                  marked N entries, or removed N marked records
//   churn N                                        adds and removes favourites and list entries
//                                                  without end, stopped at the Nth step of its
//                                                  removals (an entry marked, a marked record gone)

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "store/CookDataBase.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"
#include "store/RowsAndRecords.h"

namespace {

// The step to stop at; nullopt stops at a step of either kind.
std::optional<rowsAndRecords::RemovalStep> stopAtStep;
long stepsToStopAt = 0;

// Stops this program once the chosen step has been made for the chosen time: the step is on disk,
// and nothing after it is.
void stopAtChosenStep(rowsAndRecords::RemovalStep step) {
  if ((!stopAtStep || step == *stopAtStep) && --stepsToStopAt == 0) ::raise(SIGSTOP);
}

int usage() {
  std::fprintf(stderr, "usage: lumora-store-writer clear-list|clear-favourites marked|removed N | churn N\n");
  return 2;
}

// Adds without end, and every third entry goes again, so that the removal steps it stops at fall
// between adds of both stores.
[[noreturn]] void churn() {
  CookDataBase::create_cook_db();
  CookbookDBTools::create_list_db();
  for (long i = 0;; ++i) {
    CookItem item;
    item.cbId = std::to_string(i);
    item.cbName = "红烧肉" + item.cbId;
    item.preparesList = {"五花肉:500克", "冰糖:30克"};
    (void)favourites::add(item);
    (void)CookbookDBTools::addCookItemToListDB(item);
    if (i % 3 == 2) {
      item.cbId = std::to_string(i - 1);
      (void)favourites::remove(item.cbId);
      (void)CookbookDBTools::deleteCookItemFromListDB(item);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  stepsToStopAt = std::atol(argv[argc - 1]);
  if (stepsToStopAt <= 0) return usage();
  rowsAndRecords::observeRemovalSteps(stopAtChosenStep);
  if (mode == "churn" && argc == 3) churn();
  if ((mode != "clear-list" && mode != "clear-favourites") || argc != 4) return usage();
  const std::string stage = argv[2];
  if (stage != "marked" && stage != "removed") return usage();
  stopAtStep =
      stage == "marked" ? rowsAndRecords::RemovalStep::EntryMarked : rowsAndRecords::RemovalStep::MarkedRecordRemoved;
  const bool cleared = mode == "clear-list" ? CookbookDBTools::deleteAllCookItemFromListDB() : favourites::removeAll();
  return cleared ? 0 : 1;
}
