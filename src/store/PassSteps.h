#pragma once
// The points of the stores' start-up passes where a pass has read what it decides on and not yet
// written what it decided (store/RowsAndRecords.h, store/TableRebuild.h): each inside the store's
// write lock (store/StoreWriteLock.h), so that no change of the user's lands there. For a test that
// makes the user's change at such a point.

namespace passSteps {

enum class Step {
  ClearRead,              // a clear cut short: the ids its mark names, before their records are marked
  RemovalMarksRead,       // removals cut short: their marks and the records added again, before rows go
  RemovalsAwayRead,       // removals of records that were away: their ids and the rows, before records go
  RecordsWithoutRowRead,  // records without their row, read, before their rows are made
  RebuildBatchRead,       // a table made again: a batch of records read, before their rows are made
};

// Called at each such point, on the pass's thread, with the store's records folder; none by
// default.
using Observer = void (*)(Step step, const char* folder);
void observe(Observer observer);
void reached(Step step, const char* folder);

}  // namespace passSteps
