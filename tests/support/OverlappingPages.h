#pragma once
// A pull and a next page of a paged recipe list under way at once, as the lists' tests run them
// against the recipe stand-in, reached as a user reaches them (a drag down from the list's top, a
// tap on its load-more row). The one asked first is held until the other has ended, then answers.
// Each reply must tell its own page's ending whatever the other did: a failed next page leaves the
// more row saying so, a failed pull the strip over the list; a next page that comes during a pull
// is appended, never taking the list's place, and one asked of the list a pull has since replaced
// is dropped, so the list is the pull's.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/WorkUnderway.h"
#include "kit/ui/Label.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/UiFixture.h"
#include "support/RecipeStandin.h"
#include "support/Spin.h"
#include "ui/CookbookListViewController.h"
#include "ui/MoreTableCell.h"
#include "ui/RetryView.h"

namespace testsupport {

struct OverlappingPages {
  enum class Asked { PullFirst, MoreFirst };
  const char* name;
  Asked order;
  bool secondFails;     // the one asked second fails (an error status); the held one answers
  bool nextPageListed;  // once both ended, the next page follows the first; else the list is one page
  bool moreRowFailed;   // once both ended, the more row says the next page failed
  bool stripShown;      // once both ended, the strip says the refresh failed
};

inline const OverlappingPages kOverlappingPages[] = {
    {"a pull held, the next page failing", OverlappingPages::Asked::PullFirst, true, false, true, false},
    {"a next page held, the pull failing", OverlappingPages::Asked::MoreFirst, true, true, false, true},
    {"a next page held, the pull answering", OverlappingPages::Asked::MoreFirst, false, false, false, false},
    {"a pull held, the next page answering", OverlappingPages::Asked::PullFirst, false, false, false, false},
};

namespace overlapping_pages {

// The list's load-more row when the wheel has brought it into view, else nullptr.
inline MoreTableCell* moreRowInView(CookbookListViewController& list) {
  kit::simulate::layoutAll();
  kit::TableView& table = list.tableView();
  const int rows = table.numberOfRows(0);
  auto* more = rows > 0 ? dynamic_cast<MoreTableCell*>(table.cellForRow({0, rows - 1})) : nullptr;
  if (!more || !more->title().isShownInWindow()) return nullptr;
  const kit::Rect inTable = more->title().convertRectTo(more->title().bounds(), &table);
  return inTable.maxY() <= table.contentOffset().y + table.bounds().height() ? more : nullptr;
}

// Turns the wheel down over the list until its load-more row is in view.
inline MoreTableCell* scrollToMoreRow(CookbookListViewController& list) {
  kit::TableView& table = list.tableView();
  for (int turn = 0; turn < 60; ++turn) {
    if (MoreTableCell* more = moreRowInView(list)) return more;
    if (!kit::simulate::wheelAt(table, table.bounds().center(), 2)) return nullptr;
  }
  return nullptr;
}

// What the load-more row says, or "" when the list has none.
inline std::string moreRowText(CookbookListViewController& list) {
  MoreTableCell* more = scrollToMoreRow(list);
  return more ? more->title().text() : "";
}

inline bool tapMoreRow(CookbookListViewController& list) {
  MoreTableCell* more = scrollToMoreRow(list);
  return more && kit::simulate::tap(more->title());
}

// A finger pulls the list down from its top, the wheel first bringing the top into view.
inline bool pull(CookbookListViewController& list) {
  kit::TableView& table = list.tableView();
  for (int turn = 0; turn < 60 && table.contentOffset().y > 0; ++turn)
    if (!kit::simulate::wheelAt(table, table.bounds().center(), -2)) return false;
  const kit::Point top = table.convertPointTo({table.bounds().width() / 2, 40}, nullptr);
  return kit::simulate::drag(top, {top.x, top.y + 200}, 20, 0.4);
}

inline bool refreshStripShown(CookbookListViewController& list) {
  kit::View* header = list.tableView().tableHeaderView();
  return header && uitest::findLabel(*header, ui::kRefreshFailedText) != nullptr;
}

// Runs `row` on `list`, which shows (or is loading) its first page with more to come; its pages ask
// a path that holds `pages`.
inline void run(const OverlappingPages& row, CookbookListViewController& list, RecipeStandin& standin,
                const std::string& pages) {
  ASSERT_TRUE(spinUntil([&] {
    return holds(!list.items().empty() && !list.isLoadingNew() && standin.requests().inFlight() == 0 &&
                 kit::httpRequestsUnderway() == 0)
           << list.items().size() << " listed";
  }));
  const auto firstPage = list.items();
  ASSERT_GT(list.total(), static_cast<int>(firstPage.size())) << "the sample data needs a second page";

  const bool pullFirst = row.order == OverlappingPages::Asked::PullFirst;
  standin.misbehaviour().add({.fault = standins::Fault::Hold, .match = pages});
  ASSERT_TRUE(pullFirst ? pull(list) : tapMoreRow(list));
  ASSERT_TRUE(spinUntil([&] { return seen(standin.requests().inFlight()) == 1; })) << "the first ask held";
  if (row.secondFails) standin.misbehaviour().add({.fault = standins::Fault::Status, .match = pages});
  ASSERT_TRUE(pullFirst ? tapMoreRow(list) : pull(list));
  if (pullFirst) {
    ASSERT_TRUE(spinUntil([&] { return !list.isLoadingMore(); })) << "the next page ended";
    if (!row.secondFails) {
      EXPECT_GT(list.items().size(), firstPage.size()) << "appended, not in the list's place";
    }
  } else {
    ASSERT_TRUE(spinUntil([&] { return !list.isLoadingNew(); })) << "the pull ended";
  }
  standin.misbehaviour().releaseAll();
  ASSERT_TRUE(spinUntil([&] {
    return standin.requests().inFlight() == 0 && kit::httpRequestsUnderway() == 0 && !list.isLoadingNew() &&
           !list.isLoadingMore();
  }));

  EXPECT_TRUE(list.items().size() >= firstPage.size() &&
              std::equal(firstPage.begin(), firstPage.end(), list.items().begin()))
      << "the first page leads";
  if (row.nextPageListed) {
    EXPECT_GT(list.items().size(), firstPage.size());
  } else {
    EXPECT_EQ(list.items().size(), firstPage.size());
  }
  const std::string more = moreRowText(list);
  if (row.moreRowFailed) {
    EXPECT_EQ(more, MoreTableCell::kLoadFailedTitle);
  } else {
    EXPECT_NE(more, MoreTableCell::kLoadFailedTitle);
  }
  EXPECT_EQ(refreshStripShown(list), row.stripShown) << list.view().dumpTree();
  if (list.refreshHeader()) {
    EXPECT_EQ(list.refreshHeader()->state(), kit::RefreshState::Normal) << "no load shows";
  }
  EXPECT_FALSE(list.spinner().isAnimating());
  standin.misbehaviour().clear();
}

}  // namespace overlapping_pages
}  // namespace testsupport
