#pragma once
// A favourite is two things: its row in the favourites store (CookDataBase), which the list shows,
// and the recipe's whole record (CookItemArchive), which opens when the row is chosen. They are
// written in an order that a kill cannot turn into a listed favourite that opens nothing: the
// record first and the row last when adding. A removal is marked first (store/RowsAndRecords.h),
// so that one a kill cuts short is finished at the next start, never undone.

#include "model/CookItem.h"
#include "store/LaterStartUpPasses.h"

#include <functional>
#include <string>

namespace favourites {

// At launch, before any screen reads the favourites: opens the store, finishes the removals a kill
// cut short and takes back each record without its row. A store whose table is made now (its file
// missing, empty or damaged and set aside) gets back the favourites whose records read back; one
// that cannot be read now stays, and comes back at the first launch that reads it. No row and no
// record is removed on the word of the other side: a row whose record is not there stays listed.
void openAtStartUp();
// The same at a launch: only the store's file is opened (and its table made, empty, when missing)
// before the first frame; the rest, which reads every row or record, is handed back as the store's
// pass for a worker after that frame (store/LaterStartUpPasses.h, store/TableRebuild.h). Empty when
// the store did not open.
laterStartUpPasses::Pass openAtLaunch();
// True when the recipe is a favourite afterwards. False (with nothing changed) when the record or
// the row could not be written, or the id cannot name a record.
bool add(const CookItem& item);
// The user's removal: true when the recipe is no favourite afterwards (its row and its record are
// gone, or a marked record is left for the next start to remove). False, with the favourite whole,
// when its record cannot be marked for removal (its folder cannot be looked in) or its row cannot
// be deleted.
bool remove(const std::string& cbId);
// The user's press on a recipe's favourite button: the recipe made a favourite (`favourite`) or
// none, decided under the store's lock against what the store holds then, so that a press queued
// behind a clear (store/StoreWriteLock.h: changeWhenFree) finds what the clear left: true, with
// nothing written, when the recipe is so already; else add() or remove().
bool makeFavourite(const CookItem& item, bool favourite);
// The user's clear: every favourite marked before any is removed (store/RowsAndRecords.h), so that
// a kill leaves it for the next launch to finish; false when one of them stays.
bool removeAll();

}  // namespace favourites
