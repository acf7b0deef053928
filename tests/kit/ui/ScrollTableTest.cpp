// Scroll views and tables: dragging, paging, deceleration callbacks, nested scrolling, and tables
// that make cells only for visible rows, pin section headers, select, delete and reload rows.

#include <gtest/gtest.h>

#include <set>

#include "kit/ui/UiFixture.h"
#include "kit/Clock.h"
#include "kit/ui/AnimationClock.h"
#include "support/Spin.h"
#include "kit/ui/Simulate.h"
#include "kit/ui/TableView.h"

namespace {

using namespace kit;

class ScrollTableTest : public uitest::UiTest {};

class ScrollLog : public ScrollViewDelegate {
 public:
  const LifeGuard& lifeGuard() const { return guard_; }
  std::vector<std::string> calls;
  bool allowTop = true;
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("willBeginDragging"); }
  void scrollViewDidEndDragging(ScrollView&, bool d) override { calls.push_back(d ? "endDragging+" : "endDragging"); }
  void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willDecelerate"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didDecelerate"); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override { calls.push_back("didEndAnimation"); }
  bool scrollViewShouldScrollToTop(ScrollView&) override { return allowTop; }
  void scrollViewDidScrollToTop(ScrollView&) override { calls.push_back("didScrollToTop"); }
  void scrollViewDidScroll(ScrollView&) override {
    if (calls.empty() || calls.back() != "scroll") calls.push_back("scroll");
  }

 private:
  LifeGuard guard_;
};

std::shared_ptr<ScrollView> pager(Window& w, ScrollLog& log) {
  auto pages = std::make_shared<ScrollView>(Rect{0, 20, 320, 365});
  pages->setContentSize({960, 365});
  pages->setPagingEnabled(true);
  pages->setDelegate(&log);
  w.addSubview(pages);
  return pages;
}

TEST_F(ScrollTableTest, PagingSettlesOnTheNearestPageWithTheCallbacksInOrder) {
  ScrollLog log;
  auto pages = pager(window(), log);
  EXPECT_TRUE(simulate::drag({300, 200}, {100, 200}));  // 200 points left, held still before letting go
  EXPECT_EQ(pages->contentOffset(), (Point{320, 0}));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"willBeginDragging", "scroll", "endDragging+", "willDecelerate",
                                                 "scroll", "didDecelerate"}));
  EXPECT_TRUE(simulate::drag({100, 200}, {180, 200}));  // too short: back to the same page
  EXPECT_EQ(pages->contentOffset(), (Point{320, 0}));
  // A quick flick turns the page even when short.
  const double t = 9000;
  Window::dispatchScreenTouch(TouchPhase::Began, {200, 200}, t);
  Window::dispatchScreenTouch(TouchPhase::Moved, {185, 200}, t + 0.01);
  Window::dispatchScreenTouch(TouchPhase::Moved, {170, 200}, t + 0.02);
  Window::dispatchScreenTouch(TouchPhase::Ended, {160, 200}, t + 0.03);
  EXPECT_EQ(pages->contentOffset(), (Point{640, 0}));
  // Past the last page there is nowhere to go.
  EXPECT_TRUE(simulate::drag({300, 200}, {20, 200}));
  EXPECT_EQ(pages->contentOffset(), (Point{640, 0}));
}

TEST_F(ScrollTableTest, ContentTouchesThatMayNotBeCancelledStayWithTheContentOnceHeld) {
  ScrollLog log;
  auto pages = pager(window(), log);
  pages->setCanCancelContentTouches(false);
  auto page = std::make_shared<View>(Rect{0, 0, 320, 365});
  pages->addSubview(page);
  // A drag that starts moving at once is the pager's.
  EXPECT_TRUE(simulate::drag({300, 200}, {100, 200}));
  EXPECT_EQ(pages->contentOffset().x, 320);
  // A finger held still first belongs to the content: the pager stays.
  pages->setContentOffset({0, 0});
  const double t = 7000;
  Window::dispatchScreenTouch(TouchPhase::Began, {300, 200}, t);
  Window::dispatchScreenTouch(TouchPhase::Moved, {150, 200}, t + 0.4);
  Window::dispatchScreenTouch(TouchPhase::Ended, {100, 200}, t + 0.5);
  EXPECT_EQ(pages->contentOffset().x, 0);
}

TEST_F(ScrollTableTest, ProgrammaticScrollsAndScrollToTop) {
  ScrollLog log;
  auto pages = pager(window(), log);
  pages->setContentOffset({320, 0}, true);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"scroll", "didEndAnimation"}));
  log.calls.clear();
  pages->setContentOffset({320, 0});  // no change: no callback
  EXPECT_TRUE(log.calls.empty());

  auto list = std::make_shared<ScrollView>(Rect{0, 20, 320, 400});
  list->setContentSize({320, 2000});
  list->setDelegate(&log);
  window().addSubview(list);
  list->setContentOffset({0, 700});
  log.allowTop = false;
  list->scrollToTop();
  EXPECT_EQ(list->contentOffset().y, 700);
  log.allowTop = true;
  simulate::tapScreen({160, 10});  // the status bar: two views ask for it, so neither gets it
  EXPECT_EQ(list->contentOffset().y, 700);
  pages->setScrollsToTop(false);
  simulate::tapScreen({160, 10});
  EXPECT_EQ(list->contentOffset().y, 0);
  EXPECT_EQ(log.calls.back(), "didScrollToTop");
  // Dragging far beyond the end stops at the end.
  EXPECT_TRUE(simulate::drag({160, 400}, {160, 30}, 10));
  EXPECT_TRUE(simulate::drag({160, 400}, {160, 30}, 10));
  EXPECT_TRUE(simulate::drag({160, 400}, {160, 30}, 10));
  EXPECT_TRUE(simulate::drag({160, 400}, {160, 30}, 10));
  EXPECT_TRUE(simulate::drag({160, 400}, {160, 30}, 10));
  EXPECT_EQ(list->contentOffset().y, 1600);
}

// A list pulled past its top glides back when let go; a refreshing list that closes its header meanwhile
// sets its offset at once, cutting the glide short. That ends as any scroll does: the scroll bar is
// no longer drawn, then or later.
TEST_F(ScrollTableTest, AGlideCutShortByAnOffsetChangeTakesTheScrollBarAway) {
  View::setAnimationsInstant(false);
  TestClock clock;
  setAnimationClock(&clock);  // the glide moves only as the test steps it
  struct Restore {
    ~Restore() {
      setAnimationClock(nullptr);
      View::setAnimationsInstant(true);
    }
  } restore;
  auto list = std::make_shared<ScrollView>(Rect{0, 20, 320, 400});
  list->setBackgroundColor(Color::white());
  list->setContentSize({320, 2000});
  window().addSubview(list);
  // The bar is drawn 2 to 5 points from the right edge, dark over the white.
  auto barDrawn = [&] {
    const Image shot = list->renderImage();
    const auto pixels = shot.premultipliedPixels();
    const int x = static_cast<int>(316.5 * shot.width() / 320.0);
    for (int y = 0; y < shot.height(); ++y)
      if ((pixels[static_cast<std::size_t>(y * shot.width() + x)] & 0xff) < 0xe0) return true;
    return false;
  };
  ASSERT_FALSE(barDrawn());
  ASSERT_TRUE(simulate::dragView(*list, 0, 150));
  ASSERT_TRUE(list->isDecelerating()) << "gliding back to the top";
  EXPECT_TRUE(barDrawn()) << "while it moves";
  list->setContentOffset({0, 0}, false);
  EXPECT_FALSE(barDrawn());
  clock.advance(std::chrono::seconds(8));
  ASSERT_TRUE(testsupport::timersTurned());  // past the bar's fade: nothing draws it again
  EXPECT_FALSE(barDrawn());
  list->removeFromSuperview();
}

class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  const LifeGuard& lifeGuard() const { return guard_; }
  std::vector<int> counts{10000};
  std::function<double(IndexPath)> height;
  double headerHeight = 0;
  std::vector<IndexPath> asked;
  std::vector<IndexPath> selected;
  bool editable = true;
  bool consistentDeletes = true;
  // Whether each section's rows are summed in one answer; the sections whose rows were measured,
  // and whose header views were asked for.
  bool sumsSections = false;
  std::set<int> measured, headersAsked;
  // Not negative: every row of every section is this high, told in one answer.
  double everyRowHeight = -1;

  int numberOfSections(TableView&) override { return static_cast<int>(counts.size()); }
  int numberOfRows(TableView&, int s) override { return counts[static_cast<std::size_t>(s)]; }
  std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
    asked.push_back(ip);
    auto cell = t.dequeueReusableCell("row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
    cell->textLabel().setText(std::to_string(ip.section) + ":" + std::to_string(ip.row));
    return cell;
  }
  double heightForRow(TableView&, IndexPath ip) override {
    measured.insert(ip.section);
    return height ? height(ip) : -1;
  }
  double heightForRowsInSection(TableView&, int s) override {
    if (!sumsSections) return -1;
    double sum = 0;
    for (int r = 0; r < counts[static_cast<std::size_t>(s)]; ++r) sum += height({s, r});
    return sum;
  }
  double heightOfEveryRow(TableView&, int) override { return everyRowHeight; }
  double heightForHeader(TableView&, int) override { return headerHeight; }
  std::shared_ptr<View> viewForHeader(TableView&, int s) override {
    headersAsked.insert(s);
    if (headerHeight <= 0) return nullptr;
    auto label = std::make_shared<Label>();
    label->setText("第" + std::to_string(s) + "组");
    return label;
  }
  void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
  bool supportsEditing(TableView&) override { return editable; }
  void commitEditing(TableView& t, TableViewCellEditingStyle, IndexPath ip) override {
    if (consistentDeletes) --counts[static_cast<std::size_t>(ip.section)];
    t.deleteRows({ip}, TableViewRowAnimation::Top);
  }

 private:
  LifeGuard guard_;
};

std::shared_ptr<TableView> table(Window& w, Rows& rows, Rect frame = {0, 64, 320, 416}) {
  auto t = std::make_shared<TableView>(frame);
  t->setDataSource(&rows);
  t->setDelegate(&rows);
  w.addSubview(t);
  simulate::layoutAll();
  return t;
}

std::string text(TableView& t, IndexPath ip) {
  TableViewCell* c = t.cellForRow(ip);
  return c ? c->textLabel().text() : "<none>";
}

TEST_F(ScrollTableTest, TenThousandRowsMakeCellsOnlyForVisibleRows) {
  Rows rows;
  auto t = table(window(), rows);
  // 416 points of 44-point rows: rows 0..9 show.
  EXPECT_EQ(t->visibleCells().size(), 10u);
  EXPECT_EQ(t->cellsCreated(), 10u);
  EXPECT_EQ(t->contentSize().height, 440000);
  // Scrolling a long way reuses the same few cells.
  for (int y = 0; y < 44 * 200; y += 30) t->setContentOffset({0, static_cast<double>(y)});
  t->setContentOffset({0, 44 * 200});
  EXPECT_LE(t->cellsCreated(), 12u);
  EXPECT_EQ(text(*t, {0, 200}), "0:200");
  EXPECT_EQ(text(*t, {0, 199}), "<none>");
  // A drag with the finger scrolls too.
  EXPECT_TRUE(simulate::drag({160, 400}, {160, 180}));
  EXPECT_EQ(t->contentOffset().y, 44 * 200 + 220);
  EXPECT_LE(t->cellsCreated(), 12u);
  for (TableViewCell* c : t->visibleCells()) {
    const auto ip = t->indexPathForCell(*c);
    ASSERT_TRUE(ip);
    EXPECT_EQ(c->textLabel().text(), "0:" + std::to_string(ip->row));
    EXPECT_EQ(c->frame(), t->rectForRow(*ip));
  }
}

TEST_F(ScrollTableTest, RowHeightsAndLookups) {
  Rows rows;
  rows.counts = {3, 2};
  rows.height = [](IndexPath ip) { return ip.section == 0 && ip.row == 2 ? 118.0 : 44.0; };
  auto header = std::make_shared<View>(Rect{0, 0, 320, 90});
  auto t = table(window(), rows);
  t->setTableHeaderView(header);
  EXPECT_EQ(t->rectForRow({0, 2}), (Rect{0, 178, 320, 118}));
  EXPECT_EQ(t->rectForRow({1, 0}), (Rect{0, 296, 320, 44}));
  EXPECT_EQ(t->indexPathForRowAt({10, 300}), (IndexPath{1, 0}));
  EXPECT_EQ(t->indexPathForRowAt({10, 50}), std::nullopt);  // the header view
  EXPECT_EQ(t->contentSize().height, 90 + 44 * 4 + 118);
  auto footer = std::make_shared<View>(Rect{0, 0, 320, 30});
  t->setTableFooterView(footer);
  EXPECT_EQ(footer->frame().y(), 90 + 44 * 4 + 118);
}

TEST_F(ScrollTableTest, PlainSectionHeadersStayOnTopUntilPushedAway) {
  Rows rows;
  rows.counts = {20, 20};
  rows.headerHeight = 22;
  auto t = table(window(), rows);
  auto* first = uitest::findLabel(*t, "第0组");
  ASSERT_NE(first, nullptr);
  t->setContentOffset({0, 300});
  simulate::layoutAll();
  EXPECT_EQ(first->frame().y(), 300);  // pinned to the top of what shows
  // Section 1 starts at 22 + 880: its header pushes section 0's up.
  t->setContentOffset({0, 22 + 880 - 10});
  simulate::layoutAll();
  EXPECT_EQ(first->frame().y(), 22 + 880 - 22);
  EXPECT_EQ(uitest::findLabel(*t, "第1组")->frame().y(), 902);
}

TEST_F(ScrollTableTest, TapSelectsAndATapWhileDeletingOnlyHidesTheButton) {
  Rows rows;
  rows.counts = {30};
  auto t = table(window(), rows);
  EXPECT_TRUE(simulate::tap(*t->cellForRow({0, 3})));
  EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{0, 3}}));
  EXPECT_TRUE(t->cellForRow({0, 3})->isSelected());
  t->deselectRow({0, 3}, true);
  EXPECT_FALSE(t->cellForRow({0, 3})->isSelected());

  // A sideways swipe shows the delete button; the next tap only takes it away.
  TableViewCell* cell = t->cellForRow({0, 5});
  EXPECT_TRUE(simulate::dragView(*cell, -120, 0));
  EXPECT_TRUE(cell->showsDeleteConfirmation());
  EXPECT_EQ(rows.selected.size(), 1u);
  EXPECT_TRUE(simulate::tap(*t->cellForRow({0, 1})));
  EXPECT_FALSE(cell->showsDeleteConfirmation());
  EXPECT_EQ(rows.selected.size(), 1u);
  // Swipe again and press the button.
  EXPECT_TRUE(simulate::dragView(*cell, -120, 0));
  ASSERT_TRUE(simulate::tap(*uitest::findButton(*cell, "删除")));
  EXPECT_EQ(t->numberOfRows(0), 29);
  EXPECT_EQ(text(*t, {0, 5}), "0:6");
  // A data source that does not edit offers no deletion.
  rows.editable = false;
  EXPECT_TRUE(simulate::dragView(*t->cellForRow({0, 2}), -120, 0));
  EXPECT_FALSE(t->cellForRow({0, 2})->showsDeleteConfirmation());
}

TEST_F(ScrollTableTest, DeletingSectionsAndRowsKeepsCellsInStep) {
  Rows rows;
  rows.counts = {2, 3, 2};
  auto t = table(window(), rows);
  rows.counts.erase(rows.counts.begin());
  t->deleteSections({0}, TableViewRowAnimation::Top);
  EXPECT_EQ(t->numberOfSections(), 2);
  // The cells that stayed now answer for their new places, without being asked for again.
  EXPECT_EQ(text(*t, {0, 0}), "1:0");
  EXPECT_EQ(t->rectForRow({0, 0}).y(), 0);
  // A delete the data source does not match reloads everything instead of showing stale rows.
  rows.consistentDeletes = false;
  rows.asked.clear();
  t->commitDelete({0, 1});
  EXPECT_EQ(t->numberOfRows(0), 3);
  EXPECT_EQ(text(*t, {0, 0}), "0:0");
  EXPECT_FALSE(rows.asked.empty());
}

TEST_F(ScrollTableTest, ReloadingARowAsksOnlyForThatRow) {
  Rows rows;
  rows.counts = {30};
  auto t = table(window(), rows);
  t->selectRow({0, 4}, false);
  rows.asked.clear();
  t->reloadRows({{0, 4}}, TableViewRowAnimation::None);
  EXPECT_EQ(rows.asked, (std::vector<IndexPath>{{0, 4}}));
  EXPECT_TRUE(t->cellForRow({0, 4})->isSelected());
  // Reloading everything drops the selection and asks again.
  t->reloadData();
  EXPECT_FALSE(t->indexPathForSelectedRow());
  EXPECT_EQ(t->visibleCells().size(), 10u);
}

// Rows changed from one row on are measured and asked for again; the rows above keep their cells,
// and the geometry is what a full reload gives.
TEST_F(ScrollTableTest, ReloadingRowsFromOneRowOnKeepsTheRowsAbove) {
  Rows rows;
  rows.counts = {1, 6};
  double lastHeight = 44;
  rows.height = [&](IndexPath ip) { return ip.section == 1 && ip.row == rows.counts[1] - 1 ? lastHeight : 60.0; };
  auto t = table(window(), rows);
  TableViewCell* kept = t->cellForRow({1, 2});
  ASSERT_NE(kept, nullptr);
  rows.counts[1] = 9;
  lastHeight = 100;
  rows.asked.clear();
  t->reloadRowsFrom(5);
  simulate::layoutAll();
  EXPECT_EQ(t->cellForRow({1, 2}), kept);
  for (const IndexPath& ip : rows.asked) EXPECT_GE(ip.row, 5);
  const double height = t->contentSize().height;
  const Rect last = t->rectForRow({1, 8});
  t->reloadData();
  EXPECT_EQ(t->contentSize().height, height);
  EXPECT_EQ(t->rectForRow({1, 8}), last);
  EXPECT_EQ(last.height(), 100);
  EXPECT_EQ(t->rectForRow({1, 5}).height(), 60);
}

// Two tables of the same sections, headers and row heights: one whose delegate sums each section's
// rows in one answer, shown, and one measuring every row, the reference.
class SummedSections {
 public:
  static constexpr int kSections = 300;
  explicit SummedSections(Window& w) {
    for (Rows* rows : {&summed, &everyRow}) {
      rows->counts.clear();
      for (int s = 0; s < kSections; ++s) rows->counts.push_back(s % 4);  // every fourth section empty
      rows->height = [](IndexPath ip) { return 30.0 + 10 * (ip.row % 3); };
      rows->headerHeight = 22;
    }
    summed.sumsSections = true;
    shown = table(w, summed);
    reference = std::make_shared<TableView>(shown->frame());
    reference->setDataSource(&everyRow);
    reference->setDelegate(&everyRow);
  }
  void expectSameGeometry() {
    EXPECT_EQ(shown->contentSize(), reference->contentSize());
    for (int s = 0; s < kSections; ++s) {
      EXPECT_EQ(shown->rectForHeader(s), reference->rectForHeader(s)) << s;
      for (int r = 0; r < reference->numberOfRows(s); ++r) {
        const Rect row = reference->rectForRow({s, r});
        EXPECT_EQ(shown->rectForRow({s, r}), row) << s << ":" << r;
        EXPECT_EQ(shown->indexPathForRowAt({10, row.midY()}), (IndexPath{s, r}));
      }
      EXPECT_EQ(shown->indexPathForRowAt({10, reference->rectForHeader(s).midY()}), std::nullopt);
    }
  }
  Rows summed, everyRow;
  std::shared_ptr<TableView> shown, reference;
};

TEST_F(ScrollTableTest, SectionsSummedInOneAnswerMeasureTheirRowsOnlyWhenNeeded) {
  SummedSections tables(window());
  TableView& t = *tables.shown;
  // Only the sections on show had their rows measured and their header views asked for; the size
  // is the whole table's.
  EXPECT_FALSE(tables.summed.measured.empty());
  EXPECT_LT(*tables.summed.measured.rbegin(), 15);
  ASSERT_FALSE(tables.summed.headersAsked.empty());
  EXPECT_LT(*tables.summed.headersAsked.rbegin(), 15);
  EXPECT_EQ(t.contentSize(), tables.reference->contentSize());
  // Far down, the cells lie where every row measured puts them, and a tap selects its row.
  t.setContentOffset({0, tables.reference->rectForHeader(250).y() - 5});
  simulate::layoutAll();
  EXPECT_LE(tables.summed.measured.size(), 30u);
  ASSERT_FALSE(t.visibleCells().empty());
  for (TableViewCell* c : t.visibleCells()) {
    const auto ip = t.indexPathForCell(*c);
    ASSERT_TRUE(ip);
    EXPECT_EQ(c->frame(), tables.reference->rectForRow(*ip));
    EXPECT_EQ(c->textLabel().text(), std::to_string(ip->section) + ":" + std::to_string(ip->row));
  }
  ASSERT_TRUE(simulate::tap(*t.cellForRow({251, 2})));
  EXPECT_EQ(tables.summed.selected, (std::vector<IndexPath>{{251, 2}}));
  tables.expectSameGeometry();
}

// Fifty thousand rows of one height: no row is measured, and they lie, show and take taps where
// rows measured one by one would.
TEST_F(ScrollTableTest, RowsOfOneHeightAreLaidOutWithoutMeasuringThem) {
  Rows oneHeight, measuredRows;
  for (Rows* rows : {&oneHeight, &measuredRows}) {
    rows->counts = {3, 50000};
    rows->height = [](IndexPath) { return 37.0; };
    rows->headerHeight = 22;
  }
  oneHeight.everyRowHeight = 37;
  auto t = table(window(), oneHeight);
  t->setTableHeaderView(std::make_shared<View>(Rect{0, 0, 320, 90}));
  auto reference = std::make_shared<TableView>(t->frame());  // off the window, under no tap
  reference->setDataSource(&measuredRows);
  reference->setDelegate(&measuredRows);
  reference->setTableHeaderView(std::make_shared<View>(Rect{0, 0, 320, 90}));
  EXPECT_EQ(t->contentSize(), reference->contentSize());
  for (IndexPath ip : {IndexPath{0, 0}, {0, 2}, {1, 0}, {1, 1}, {1, 24999}, {1, 49999}}) {
    const Rect row = reference->rectForRow(ip);
    EXPECT_EQ(t->rectForRow(ip), row) << ip.section << ":" << ip.row;
    EXPECT_EQ(t->indexPathForRowAt({10, row.minY()}), ip);
    EXPECT_EQ(t->indexPathForRowAt({10, row.maxY() - 0.5}), ip);
  }
  EXPECT_EQ(t->indexPathForRowAt({10, reference->rectForHeader(1).midY()}), std::nullopt);
  EXPECT_EQ(t->indexPathForRowAt({10, 50}), std::nullopt);  // the table's header view
  t->setContentOffset({0, reference->rectForRow({1, 30000}).y() - 5});
  simulate::layoutAll();
  ASSERT_FALSE(t->visibleCells().empty());
  for (TableViewCell* c : t->visibleCells()) {
    const auto ip = t->indexPathForCell(*c);
    ASSERT_TRUE(ip);
    EXPECT_EQ(c->frame(), reference->rectForRow(*ip));
  }
  ASSERT_TRUE(simulate::tap(*t->cellForRow({1, 30001})));
  EXPECT_EQ(oneHeight.selected, (std::vector<IndexPath>{{1, 30001}}));
  EXPECT_TRUE(oneHeight.measured.empty());
}

// The last section's rows grown after sections were measured out of order: what a full reload gives.
TEST_F(ScrollTableTest, RowsReloadedFromOneRowOnInASummedSectionLandAsInAFullReload) {
  SummedSections tables(window());
  TableView& t = *tables.shown;
  t.setContentOffset({0, t.contentSize().height - t.frame().height()});
  simulate::layoutAll();
  t.setContentOffset({0, t.contentSize().height / 2});
  simulate::layoutAll();
  const int last = SummedSections::kSections - 1;
  const int rowsBefore = tables.summed.counts.back();
  for (Rows* rows : {&tables.summed, &tables.everyRow}) rows->counts.back() += 4;
  t.reloadRowsFrom(rowsBefore);
  tables.reference->reloadData();
  EXPECT_EQ(t.numberOfRows(last), rowsBefore + 4);
  tables.expectSameGeometry();
}

TEST_F(ScrollTableTest, InsertedRowsMoveTheSelectionAndCellsBelowThem) {
  Rows rows;
  rows.counts = {30};
  auto t = table(window(), rows);
  t->selectRow({0, 4}, false);
  t->showDeleteConfirmation({0, 7});
  rows.counts[0] += 2;
  t->insertRows({{0, 1}, {0, 3}}, TableViewRowAnimation::None);
  EXPECT_EQ(t->indexPathForSelectedRow(), (IndexPath{0, 6}));
  EXPECT_TRUE(t->cellForRow({0, 6})->isSelected());
  EXPECT_EQ(text(*t, {0, 6}), "0:4");  // the row that was there, not asked for again
  EXPECT_FALSE(t->cellForRow({0, 4})->isSelected());
  // An update takes a shown delete button away, from the cell as well as the table.
  EXPECT_FALSE(t->cellForRow({0, 9})->showsDeleteConfirmation());
  EXPECT_TRUE(simulate::tap(*t->cellForRow({0, 2})));
  EXPECT_EQ(rows.selected, (std::vector<IndexPath>{{0, 2}}));
}

TEST_F(ScrollTableTest, NestedScrollingGoesToTheViewThatCanMoveThatWay) {
  ScrollLog log;
  auto pages = pager(window(), log);
  Rows rows;
  rows.counts = {100};
  auto t = std::make_shared<TableView>(Rect{320, 0, 320, 365});
  t->setDataSource(&rows);
  pages->addSubview(t);
  pages->setContentOffset({320, 0});
  EXPECT_TRUE(simulate::drag({160, 300}, {160, 100}));  // vertical: the table scrolls
  EXPECT_EQ(t->contentOffset().y, 200);
  EXPECT_EQ(pages->contentOffset().x, 320);
  EXPECT_TRUE(simulate::drag({300, 200}, {40, 200}));  // sideways: the pager turns
  EXPECT_EQ(pages->contentOffset().x, 640);
  EXPECT_TRUE(rows.selected.empty());
}

// Zooms a picture-sized view inside the scroll view.
class ZoomHost : public kit::ScrollViewDelegate {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  kit::View* viewForZoomingInScrollView(kit::ScrollView&) override { return content.get(); }
  void scrollViewDidZoom(kit::ScrollView&) override { ++zooms; }
  std::shared_ptr<kit::View> content = std::make_shared<kit::View>(kit::Rect{0, 0, 640, 480});
  int zooms = 0;

 private:
  kit::LifeGuard guard_;
};

TEST_F(ScrollTableTest, ZoomingScalesTheZoomingViewWithinItsLimitsAboutThePinch) {
  ZoomHost host;
  auto scroller = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
  scroller->addSubview(host.content);
  scroller->setDelegate(&host);
  window().addSubview(scroller);

  // Without limits of its own the view does not zoom.
  EXPECT_FALSE(simulate::pinch(*scroller, 2));
  EXPECT_EQ(host.zooms, 0);

  scroller->setMinimumZoomScale(0.5);
  scroller->setMaximumZoomScale(1.0);
  scroller->setZoomScale(0.5);
  EXPECT_EQ(scroller->zoomScale(), 0.5);
  // The view keeps its bounds; its scaled box starts at the content's origin and sets the size.
  EXPECT_EQ(host.content->bounds().size, (Size{640, 480}));
  EXPECT_EQ(scroller->convertRectFrom(host.content->bounds(), host.content.get()), (Rect{0, 0, 320, 240}));
  EXPECT_EQ(scroller->contentSize(), (Size{320, 240}));

  // A pinch at the middle doubles it and keeps the content point under the fingers in place.
  scroller->setContentInset({100, 0, 100, 0});
  scroller->setContentOffset({0, -100});
  const Point pinned = host.content->convertPointFrom({160, 240 - 100}, scroller.get());
  ASSERT_TRUE(simulate::pinch(*scroller, 2));
  EXPECT_EQ(scroller->zoomScale(), 1.0);
  EXPECT_EQ(scroller->contentSize(), (Size{640, 480}));
  const Point offset = scroller->contentOffset();
  EXPECT_EQ(host.content->convertPointFrom({offset.x + 160, offset.y + 240}, scroller.get()), pinned);

  // Beyond the limits it stops at them.
  ASSERT_TRUE(simulate::pinch(*scroller, 3));
  EXPECT_EQ(scroller->zoomScale(), 1.0);
  ASSERT_TRUE(simulate::pinch(*scroller, 0.01));
  EXPECT_EQ(scroller->zoomScale(), 0.5);
  EXPECT_EQ(host.zooms, 4);
}

}  // namespace
