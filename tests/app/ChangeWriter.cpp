// A program that makes one of the user's sweeping changes in the home that LUMORA_HOME names, for
// the kill table to cut short, and stops itself (SIGSTOP) at the point the table kills it at:
//   clear-list|clear-favourites marked|removed N   the clear (清空, 清空所有), stopped once it has
//                                                  marked N entries, or removed N marked records
//   settings N                                     one setting changed again and again, each change
//                                                  saved, stopped once the Nth is
// The stores are opened as a launch opens them first.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/UserDefaults.h"
#include "store/CookbookDBTools.h"
#include "store/Favourites.h"
#include "store/RowsAndRecords.h"

namespace {

rowsAndRecords::RemovalStep stopAtStep = rowsAndRecords::RemovalStep::EntryMarked;
long stepsToStopAt = 0;

// Stops this program once the clear has made the chosen step for the chosen time: the step is on
// disk, and nothing after it is.
void stopAtChosenStep(rowsAndRecords::RemovalStep step) {
  if (step == stopAtStep && --stepsToStopAt == 0) ::raise(SIGSTOP);
}

int usage() {
  std::fprintf(stderr, "usage: lumora-change-writer clear-list|clear-favourites marked|removed N | settings N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string what = argv[1];
  const std::string stage = argc > 3 ? argv[2] : "";
  const long count = std::atol(argv[argc > 3 ? 3 : 2]);
  if (count <= 0) return usage();
  favourites::openAtStartUp();
  CookbookDBTools::create_list_db();
  if (what == "clear-list" || what == "clear-favourites") {
    if (stage != "marked" && stage != "removed") return usage();
    stopAtStep =
        stage == "marked" ? rowsAndRecords::RemovalStep::EntryMarked : rowsAndRecords::RemovalStep::MarkedRecordRemoved;
    stepsToStopAt = count;
    rowsAndRecords::observeRemovalSteps(stopAtChosenStep);
    const bool cleared =
        what == "clear-list" ? CookbookDBTools::deleteAllCookItemFromListDB() : favourites::removeAll();
    return cleared ? 0 : 1;
  }
  if (what == "settings") {
    kit::UserDefaults& defaults = kit::UserDefaults::standard();
    for (long i = 1;; ++i) {
      defaults.setChoice("imageQuality", std::to_string(i));
      if (!defaults.synchronize()) return 1;
      if (i == count) ::raise(SIGSTOP);
    }
  }
  return usage();
}
