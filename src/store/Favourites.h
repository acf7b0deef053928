#pragma once
// A favourite is two things: its row in the favourites store (CookDataBase), which the list shows,
// and the recipe's whole record (CookItemArchive), which opens when the row is chosen. They are
// written in an order that a kill cannot turn into a listed favourite that opens nothing: the
// record first and the row last when adding, the row first when removing. What a kill leaves over
// (a record without its row, a temporary file) goes at the next start.

#include "model/CookItem.h"

#include <string>

namespace favourites {

// At launch, before any screen reads the favourites: opens the store, drops rows without their
// record and records without their row. A store whose table is made now (its file missing, empty
// or damaged and set aside) gets back the favourites whose records read back, and then removes no
// record: a table that new cannot say which records have no row. A records folder that cannot be
// listed, or is missing as a whole (a disk not mounted), removes no row.
void openAtStartUp();
// True when the recipe is a favourite afterwards. False (with nothing changed) when the record or
// the row could not be written, or the id cannot name a record.
bool add(const CookItem& item);
// True when the recipe is no favourite afterwards (its row is gone; a record left behind is
// removed at the next start). False when the row could not be deleted.
bool remove(const std::string& cbId);

}  // namespace favourites
