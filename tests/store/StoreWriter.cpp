// A program that writes to the favourites and the shopping list in the home that LUMORA_HOME names,
// for the store tests to kill in the middle of its work, and stops itself (SIGSTOP) at the point
// they kill it at:
//   clear-list|clear-favourites marked|removed N   clears that store once, stopped once it has
//                                                  marked N entries, or removed N marked records
//   churn added|marked|removed N                   adds and removes favourites and list entries
//                                                  without end, stopped at the Nth step of that
//                                                  kind: a record an add has written before its
//                                                  row, an entry a removal has marked, or a
//                                                  marked record a removal has removed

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

// The steps this program can stop at: the store's removal steps and its add's.
enum class Step { Added, Marked, Removed };

std::optional<Step> stepNamed(const std::string& name) {
  if (name == "added") return Step::Added;
  if (name == "marked") return Step::Marked;
  if (name == "removed") return Step::Removed;
  return std::nullopt;
}

Step stopAtStep = Step::Marked;
long stepsToStopAt = 0;

// Stops this program once the chosen step has been made for the chosen time: the step is on disk,
// and nothing after it is.
void madeStep(Step step) {
  if (step == stopAtStep && --stepsToStopAt == 0) ::raise(SIGSTOP);
}

void madeRemovalStep(rowsAndRecords::RemovalStep step) {
  madeStep(step == rowsAndRecords::RemovalStep::EntryMarked ? Step::Marked : Step::Removed);
}

void madeAddStep(rowsAndRecords::AddStep) { madeStep(Step::Added); }

int usage() {
  std::fprintf(
      stderr,
      "usage: lumora-store-writer clear-list|clear-favourites marked|removed N | churn added|marked|removed N\n");
  return 2;
}

// Adds without end, the favourite then the list entry of each recipe, and every third recipe the
// one before goes again (the favourite, then the list entry), so that the steps it stops at fall
// between adds and removals of both stores.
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
  if (argc != 4) return usage();
  const std::string mode = argv[1];
  const std::optional<Step> step = stepNamed(argv[2]);
  stepsToStopAt = std::atol(argv[3]);
  if (!step || stepsToStopAt <= 0) return usage();
  stopAtStep = *step;
  rowsAndRecords::observeRemovalSteps(madeRemovalStep);
  rowsAndRecords::observeAddSteps(madeAddStep);
  if (mode == "churn") churn();
  if ((mode != "clear-list" && mode != "clear-favourites") || stopAtStep == Step::Added) return usage();
  const bool cleared = mode == "clear-list" ? CookbookDBTools::deleteAllCookItemFromListDB() : favourites::removeAll();
  return cleared ? 0 : 1;
}
