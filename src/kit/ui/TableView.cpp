/*
 * A scrolling list that builds cells for the rows in sight and recycles those that leave.
 * rebuildGeometry turns the answers of the data source and the delegate into sections_, laid end
 * to end; placeCells and placeHeaders search these by the visible rectangle on layout and on
 * scrolling. The data source must have changed before rows are deleted or inserted; the table then
 * renumbers visible_ and selected_, rebuilds the geometry and places the cells, in which order
 * placement finds each kept cell's new row. Touches lead either from highlight to selection or
 * from a sideways move to the delete button.
 */
#include "kit/ui/TableView.h"

#include "kit/ui/SectionIndexView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "kit/Log.h"

namespace kit {
namespace {
constexpr double kSwipeDistance = 30;  // a sideways move this long shows the delete button
constexpr double kUpdateSeconds = 0.3;
}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(style == TableViewStyle::Plain ? Color::white() : Color::rgb(215, 217, 223));
  setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

void TableView::setDelegate(Guarded<TableViewDelegate> d) {
  tableDelegate_ = d;
  // The same object hears the scroll events. Handing on the token puts the scroll view's reference
  // under the same guard as the table's.
  if (auto* p = d.get())
    ScrollView::setDelegate(Guarded<ScrollViewDelegate>(p, tableDelegate_.token()));
  else
    ScrollView::setDelegate(nullptr);
  // Heights and section views come from the delegate, so the old geometry no longer holds.
  reloadData();
}

// Used for rows to which the delegate gives no height or a negative one.
void TableView::setRowHeight(double h) {
  rowHeight_ = h;
  reloadData();
}

// The view's height is read from its frame while the geometry is rebuilt, so it must be sized
// before this call; a later change of its height moves the rows only after another rebuild.
void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (tableHeader_) tableHeader_->removeFromSuperview();
  tableHeader_ = std::move(v);
  if (tableHeader_) addSubview(tableHeader_);
  rebuildGeometry();
  setNeedsLayout();
}

// Only the footer's height, x and width are taken from its frame; rebuildGeometry puts it below
// the last section.
void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (tableFooter_) tableFooter_->removeFromSuperview();
  tableFooter_ = std::move(v);
  if (tableFooter_) addSubview(tableFooter_);
  rebuildGeometry();
  setNeedsLayout();
}

// ---- geometry ---------------------------------------------------------------------------------

// A section's header or footer: a given height leaves its view to be asked for when it first
// shows (sectionView), a height of 0 asks for none; with no height given, a view of the table's
// height if the delegate has one.
double TableView::sectionViewHeightFor(int section, bool header) {
  auto* d = tableDelegate_.get();
  // Without a delegate this is -1, which ends as height 0 with no view. A delegate's 24 reserves
  // 24 points and leaves the view pending; -1 asks for the view at once, since only its presence
  // decides the height.
  double h = !d ? -1 : header ? d->heightForHeader(*this, section) : d->heightForFooter(*this, section);
  if (h == 0) return 0;  // no room for a view: none is asked for, which a reload does per section
  Section& sec = sections_[static_cast<std::size_t>(section)];
  if (h > 0) {
    (header ? sec.headerPending : sec.footerPending) = true;
    return h;
  }
  std::shared_ptr<View> view = !d       ? nullptr
                               : header ? d->viewForHeader(*this, section)
                                        : d->viewForFooter(*this, section);
  h = view ? (header ? sectionHeaderHeight_ : sectionFooterHeight_) : 0;
  // A view is kept only if it has room; with a table height of 0 it is dropped and not asked for
  // again until the next rebuild.
  if (view && h > 0) {
    view->setFrame({0, 0, frame().width(), h});
    (header ? sec.header : sec.footer) = std::move(view);
  }
  return h;
}

// Asks for all counts and heights afresh, but makes no cells and leaves visible_ and selected_ as
// they are. Callers that change row numbers must renumber those themselves, and cells get their
// new frames only in placeCells.
void TableView::rebuildGeometry() {
  for (auto& v : headerViews_) v->removeFromSuperview();
  headerViews_.clear();
  sections_.clear();
  rowTops_.clear();
  rowHeights_.clear();
  auto* ds = dataSource_.get();
  auto* d = tableDelegate_.get();
  // No data source, or a negative count, gives a table without sections.
  const int count = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
  sections_.resize(static_cast<std::size_t>(count));
  double y = tableHeader_ ? tableHeader_->frame().height() : 0;
  for (int s = 0; s < count; ++s) {
    Section& sec = sections_[static_cast<std::size_t>(s)];
    // Each section starts at the bottom of the one before. The binary searches over bottom depend
    // on this order.
    sec.top = y;
    sec.headerTop = y;
    sec.headerHeight = sectionViewHeightFor(s, true);
    y += sec.headerHeight;
    sec.rowCount = static_cast<std::size_t>(std::max(0, ds->numberOfRows(*this, s)));
    sec.firstRow = rowTops_.size();
    // A height shared by all rows needs no array entries: three rows of 44 under a header of 20
    // add 152 in all. A negative answer means the rows differ, and a section without rows is not
    // asked.
    const double every = sec.rowCount > 0 && d ? d->heightOfEveryRow(*this, s) : -1;
    if (every >= 0) {
      sec.everyRowHeight = every;
      y += every * static_cast<double>(sec.rowCount);
    } else {
      // Rows summed in one answer are measured when first needed: a reload of thousands of sections
      // asks for one height for each, not one for each of their rows.
      const double summed = sec.rowCount > 0 && d ? d->heightForRowsInSection(*this, s) : -1;
      sec.rowsMeasured = summed < 0;
      // measureRows returns the bottom of the rows as a position, while the sum is a height and
      // has to be added to y.
      y = sec.rowsMeasured ? measureRows(s) : y + summed;
    }
    sec.footerHeight = sectionViewHeightFor(s, false);
    y += sec.footerHeight;
    sec.bottom = y;
  }
  if (tableFooter_) {
    const Rect f = tableFooter_->frame();
    tableFooter_->setFrame({f.x(), y, f.width(), f.height()});
    y += f.height();
  }
  if (tableHeader_) {
    const Rect f = tableHeader_->frame();
    tableHeader_->setFrame({f.x(), 0, f.width(), f.height()});
  }
  // Kept apart from the content size so that layoutSubviews can follow a new width without
  // measuring again.
  contentHeight_ = y;
  setContentSize({frame().width(), y});
}

std::shared_ptr<View> TableView::sectionView(int section, bool header) {
  Section& sec = sections_[static_cast<std::size_t>(section)];
  bool& pending = header ? sec.headerPending : sec.footerPending;
  std::shared_ptr<View>& view = header ? sec.header : sec.footer;
  if (!pending) return view;
  // Cleared before asking, so that an answer of no view is remembered as well and the delegate is
  // asked once per rebuild.
  pending = false;
  auto* d = tableDelegate_.get();
  view = !d ? nullptr : header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section);
  // The height is the one already reserved in the geometry, whatever size the view came with.
  if (view) view->setFrame({0, 0, frame().width(), header ? sec.headerHeight : sec.footerHeight});
  return view;
}

// Zero is a real answer and hides the row, as placeCells makes no cell for it; only a negative one
// falls back to the table's row height.
double TableView::heightOfRow(IndexPath ip) {
  auto* d = tableDelegate_.get();
  const double h = d ? d->heightForRow(*this, ip) : -1;
  return h < 0 ? rowHeight_ : h;
}

// Appends the section's rows to the end of the shared arrays and notes where they start, so
// sections lie there in the order they were measured, not in table order. With a header at 100, 20
// high, rows of 44 and 60 get the tops 120 and 164, and 224 is returned. The section's own bottom
// is left alone.
double TableView::measureRows(int section) {
  Section& sec = sections_[static_cast<std::size_t>(section)];
  double y = sec.headerTop + sec.headerHeight;
  sec.firstRow = rowTops_.size();
  for (int r = 0; r < static_cast<int>(sec.rowCount); ++r) {
    const double h = heightOfRow({section, r});
    rowTops_.push_back(y);
    rowHeights_.push_back(h);
    y += h;
  }
  sec.rowsMeasured = true;
  return y;
}

// A section without a shared height must be measured before this is called, since its tops are
// read from the arrays. With a shared height of 44, a header at 100 and 20 high, row 3 is at 120 +
// 132 = 252.
double TableView::rowTop(const Section& sec, std::size_t row) const {
  if (sec.everyRowHeight < 0) return rowTops(sec)[row];
  return sec.headerTop + sec.headerHeight + sec.everyRowHeight * static_cast<double>(row);
}

double TableView::rowHeightIn(const Section& sec, std::size_t row) const {
  return sec.everyRowHeight < 0 ? rowHeights(sec)[row] : sec.everyRowHeight;
}

// Finds the last row that starts at or above y, limited to the section's rows: a y in the header
// gives the first row, one in the footer the last. It does not promise that the row contains y,
// nor that there is a row at all, so callers check both.
std::size_t TableView::rowFrom(const Section& sec, double y) const {
  if (sec.everyRowHeight < 0) {
    const auto tops = rowTops(sec);
    // The first top beyond y belongs to the row after the wanted one. With tops 120, 164 and 224,
    // a y of 170 stops at 224 and gives row 1.
    auto row = std::upper_bound(tops.begin(), tops.end(), y);
    return row == tops.begin() ? 0 : static_cast<std::size_t>(row - tops.begin() - 1);
  }
  const double below = y - (sec.headerTop + sec.headerHeight);
  // A shared height of 0 would make the division below meaningless.
  if (below <= 0 || sec.everyRowHeight <= 0 || sec.rowCount == 0) return 0;
  return std::min(static_cast<std::size_t>(below / sec.everyRowHeight), sec.rowCount - 1);
}

// Must be called before a section's rows are read from the arrays. It appends to them, so spans
// taken from the arrays earlier may no longer be valid afterwards.
const TableView::Section& TableView::measured(std::size_t section) const {
  const Section& sec = sections_[section];
  if (sec.rowsMeasured) return sec;
  // The arrays are what the delegate says, kept: measuring them is no change a caller can see.
  auto* self = const_cast<TableView*>(this);
  const double bottom = self->measureRows(static_cast<int>(section));
  // Half a point is allowed for rounding. A larger difference is only logged: the summed bottom
  // stays in force, so the sections below do not move while the user scrolls.
  if (std::abs(bottom - (sec.bottom - sec.footerHeight)) > 0.5)
    kit::log(LogLevel::Error, "table section %zu: its rows are %g points high, not the %g its delegate summed", section,
             bottom - sec.headerTop - sec.headerHeight,
             sec.bottom - sec.footerHeight - sec.headerTop - sec.headerHeight);
  return sec;
}

int TableView::numberOfRows(int section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return static_cast<int>(sections_[static_cast<std::size_t>(section)].rowCount);
}

// A path outside the table gives an empty rectangle, which placeCells takes as the sign to recycle
// that row's cell. Asking for one row may measure its whole section.
Rect TableView::rectForRow(IndexPath ip) const {
  if (ip.section < 0 || ip.section >= numberOfSections()) return {};
  const Section& sec = sections_[static_cast<std::size_t>(ip.section)];
  if (ip.row < 0 || ip.row >= static_cast<int>(sec.rowCount)) return {};
  measured(static_cast<std::size_t>(ip.section));
  const auto row = static_cast<std::size_t>(ip.row);
  return {0, rowTop(sec, row), frame().width(), rowHeightIn(sec, row)};
}

Rect TableView::rectForHeader(int section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  const Section& sec = sections_[static_cast<std::size_t>(section)];
  return {0, sec.headerTop, frame().width(), sec.headerHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAt(Point p) const {
  // Sections and rows are sorted by their top: binary searches keep this cheap for long tables.
  auto sec = std::upper_bound(sections_.begin(), sections_.end(), p.y,
                              [](double y, const Section& s) { return y < s.bottom; });
  // The point lies below the last section, for instance over the table's footer.
  if (sec == sections_.end()) return std::nullopt;
  measured(static_cast<std::size_t>(sec - sections_.begin()));
  if (sec->rowCount == 0) return std::nullopt;
  const std::size_t r = rowFrom(*sec, p.y);
  // Needed because rowFrom answers with the nearest row for points in a header or footer. The
  // lower edge is left out, so a point on the line between two rows belongs to the second.
  if (p.y < rowTop(*sec, r) || p.y >= rowTop(*sec, r) + rowHeightIn(*sec, r)) return std::nullopt;
  return IndexPath{static_cast<int>(sec - sections_.begin()), static_cast<int>(r)};
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (const VisibleCell& v : visible_)
    if (v.cell.get() == &cell) return v.ip;
  return std::nullopt;
}

// Lays out first, so that a row which has just come into view already has its cell. A row out of
// sight gives null even though it exists.
TableViewCell* TableView::cellForRow(IndexPath ip) const {
  const_cast<TableView*>(this)->layoutIfNeeded();
  return shownCell(ip);
}

// Looks only at the cells as they stand and asks nobody, so it can be used while the data source
// and the geometry disagree.
TableViewCell* TableView::shownCell(IndexPath ip) const {
  for (const VisibleCell& v : visible_)
    if (v.ip == ip) return v.cell.get();
  return nullptr;
}

// The order is that of visible_, not of the rows: placeCells appends new cells, so after scrolling
// up the upper rows come last.
std::vector<TableViewCell*> TableView::visibleCells() const {
  const_cast<TableView*>(this)->layoutIfNeeded();
  std::vector<TableViewCell*> out;
  for (const VisibleCell& v : visible_) out.push_back(v.cell.get());
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  const_cast<TableView*>(this)->layoutIfNeeded();
  std::vector<IndexPath> out;
  for (const VisibleCell& v : visible_) out.push_back(v.ip);
  return out;
}

// ---- cells ------------------------------------------------------------------------------------

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  // The cell put back last is handed out first. Null means none is waiting, and the data source
  // has to make one.
  auto it = reusePool_.find(identifier);
  if (it == reusePool_.end() || it->second.empty()) return nullptr;
  auto cell = std::move(it->second.back());
  it->second.pop_back();
  ++cell->reuses_;
  cell->prepareForReuse();
  return cell;
}

void TableView::recycle(std::shared_ptr<TableViewCell> cell) {
  cell->removeFromSuperview();
  // Taken off before the cell is pooled, or the next row to use it would show the button.
  cell->setDeleteConfirmation(false, {});
  // A cell without an identifier is not pooled, and the table lets go of it here.
  if (!cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(std::move(cell));
}

std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath ip) {
  auto* ds = dataSource_.get();
  if (!ds) return nullptr;
  auto cell = ds->cellForRow(*this, ip);
  // A plain cell stands in, so that the row still takes touches and is not asked for again at each
  // scroll step.
  if (!cell) {
    kit::log(LogLevel::Error, "table data source gave no cell for row %d of section %d", ip.row, ip.section);
    cell = std::make_shared<TableViewCell>();
  }
  // A cell from the pool already belongs to this table, so only cells new to it are counted.
  if (cell->table_ != this) ++cellsCreated_;
  cell->table_ = this;
  // Frame, editing and selection are set after the data source is done, because a reused cell may
  // still carry those of its former row.
  cell->setFrame(rectForRow(ip));
  cell->setEditing(editing_ && rowCanDelete(ip), false);
  cell->setSelected(selected_ == ip, false);
  return cell;
}

// Works in three steps: recycle cells whose rows have left, make cells for rows that have come in,
// then set every frame. Recycling first puts the leaving cells in the pool in time for the data
// source to reuse them.
void TableView::placeCells() {
  const Rect visible = bounds();
  std::vector<VisibleCell> keep;
  std::set<IndexPath> have;
  for (VisibleCell& v : visible_) {
    const Rect r = rectForRow(v.ip);
    if (!r.isEmpty() && r.intersects(visible)) {
      keep.push_back(v);
      have.insert(v.ip);
    } else {
      recycle(v.cell);
    }
  }
  visible_ = std::move(keep);

  // The rows that intersect the visible rectangle, found by binary search.
  auto firstSec = std::upper_bound(sections_.begin(), sections_.end(), visible.minY(),
                                   [](double y, const Section& s) { return y < s.bottom; });
  // Stops at the first section below the visible part, so the cost follows what is shown and not
  // the length of the table. Sections reached here are measured if they are not yet.
  for (auto sec = firstSec; sec != sections_.end() && sec->top < visible.maxY(); ++sec) {
    const int s = static_cast<int>(sec - sections_.begin());
    measured(static_cast<std::size_t>(s));
    for (std::size_t r = rowFrom(*sec, visible.minY()); r < sec->rowCount && rowTop(*sec, r) < visible.maxY(); ++r) {
      const IndexPath ip{s, static_cast<int>(r)};
      const double top = rowTop(*sec, r), height = rowHeightIn(*sec, r);
      // When the visible part starts in a section's footer, rowFrom still gives the last row,
      // which lies wholly above. Rows of height 0 are passed over here too.
      if (top + height <= visible.minY() || height <= 0) continue;
      if (have.count(ip)) continue;
      auto cell = makeCell(ip);
      if (!cell) continue;
      // Cells lie below the section headers, which float over them, in row order.
      std::size_t at = 0;
      // visible_ is not sorted, so the earlier rows are counted. With rows 4, 5 and 6 shown, row 3
      // goes in at 0 and row 7 at 3.
      for (const VisibleCell& v : visible_)
        if (v.ip < ip && v.cell->superview() == this) ++at;
      insertSubview(cell, at);
      // Listed before the delegate is told, so that indexPathForCell already knows the cell in
      // willDisplayCell.
      visible_.push_back({ip, cell});
      if (auto* d = tableDelegate_.get()) d->willDisplayCell(*this, *cell, ip);
    }
  }
  // Kept cells may have moved through a rebuild. Inside an animation block this is the step that
  // slides them to their new places.
  for (VisibleCell& v : visible_) {
    const Rect r = rectForRow(v.ip);
    v.cell->setFrame(r);
  }
  placeHeaders();
}

// Only the sections in view are looked at (a binary search), so that scrolling a table of
// thousands of sections costs what it shows; their header and footer views are asked for here the
// first time they show.
void TableView::placeHeaders() {
  const Rect visible = bounds();
  // Headers stick below the top inset rather than at the very edge of the bounds.
  const double pinTop = visible.minY() + contentInset().top;
  std::vector<std::shared_ptr<View>> shown;
  auto first = std::upper_bound(sections_.begin(), sections_.end(), visible.minY(),
                                [](double y, const Section& s) { return y < s.bottom; });
  for (auto sec = first; sec != sections_.end() && sec->top < visible.maxY(); ++sec) {
    const int s = static_cast<int>(sec - sections_.begin());
    for (const bool header : {true, false}) {
      std::shared_ptr<View> view = sectionView(s, header);
      if (!view) continue;
      const double h = header ? sec->headerHeight : sec->footerHeight;
      // For a header at 100, 20 high, in a section ending at 300, a pin line at 50 leaves it at
      // 100, one at 150 puts it at 150, and one at 290 stops it at 280, so the next section pushes
      // it out.
      double y = header ? sec->headerTop : sec->bottom - sec->footerHeight;
      // Plain tables keep the header of the section at the top in view while its rows scroll by.
      if (header && style_ == TableViewStyle::Plain)
        y = std::clamp(pinTop, sec->headerTop, std::max(sec->headerTop, sec->bottom - h));
      const Rect r{0, y, frame().width(), h};
      if (!r.intersects(visible)) continue;
      if (view->superview() != this) addSubview(view);
      view->setFrame(r);
      // Repeated on each pass, since cells may have been added since the last one.
      bringSubviewToFront(view.get());
      shown.push_back(std::move(view));
    }
  }
  // Views shown last time but not now are taken out. They stay in their section and come back
  // without asking the delegate; one that has meanwhile moved to another parent is left alone.
  for (const auto& view : headerViews_)
    if (view->superview() == this && std::find(shown.begin(), shown.end(), view) == shown.end())
      view->removeFromSuperview();
  headerViews_ = std::move(shown);
}

namespace {

// The table's side index: its one SectionIndexView subview, if any.
SectionIndexView* sectionIndexOf(const TableView& table) {
  for (const auto& sub : table.subviews())
    if (auto* index = dynamic_cast<SectionIndexView*>(sub.get())) return index;
  return nullptr;
}

// The index stays on the right edge of what is shown, over the rows.
void placeSectionIndex(TableView& table) {
  SectionIndexView* index = sectionIndexOf(table);
  if (!index) return;
  // The index is a subview of the scrolled content, so its y has to follow the offset for it to
  // stand still on screen.
  index->setFrame({table.frame().width() - SectionIndexView::kWidth, table.contentOffset().y, SectionIndexView::kWidth,
                   table.frame().height()});
  table.bringSubviewToFront(index);
}

void showSectionOfIndexTitle(TableView& table, SectionIndexDataSource& source, int index) {
  SectionIndexView* view = sectionIndexOf(table);
  if (!view || index < 0 || index >= static_cast<int>(view->titles().size())) return;
  // The source decides which section a title means, so there may be fewer or more titles than
  // sections. An answer out of range scrolls nowhere.
  const int section = source.sectionForSectionIndexTitle(table, view->titles()[static_cast<std::size_t>(index)], index);
  if (section < 0 || section >= table.numberOfSections()) return;
  // Keeps the jump from running past the end: with content of 1000 in a frame of 400, a section at
  // 850 scrolls to 600. Content shorter than the frame gives 0.
  const double bottom = std::max(0.0, table.contentSize().height - table.frame().height());
  table.setContentOffset({table.contentOffset().x, std::min(table.rectForHeader(section).y(), bottom)}, false);
}

void reloadSectionIndex(TableView& table, const Guarded<TableViewDataSource>& guarded) {
  // The index is an optional interface of the data source. One that lacks it counts as having no
  // titles, which removes an index left from before.
  auto* source = dynamic_cast<SectionIndexDataSource*>(guarded.get());
  std::vector<std::string> titles = source ? source->sectionIndexTitles(table) : std::vector<std::string>{};
  SectionIndexView* index = sectionIndexOf(table);
  if (titles.empty()) {
    if (index) index->removeFromSuperview();
    return;
  }
  if (!index) {
    auto made = std::make_shared<SectionIndexView>();
    index = made.get();
    table.addSubview(made);
  }
  // Set anew on each reload, as the data source may be another one. The guard is kept instead of
  // the bare pointer and asked again at the time of the tap.
  index->onSelectTitle = [&table, guarded](int i) {
    if (auto* s = dynamic_cast<SectionIndexDataSource*>(guarded.get())) showSectionOfIndexTitle(table, *s, i);
  };
  index->setTitles(std::move(titles));
  placeSectionIndex(table);
}

}  // namespace

void TableView::layoutSubviews() {
  for (auto& sec : sections_) {
    if (sec.header) sec.header->setFrame({0, sec.header->frame().y(), frame().width(), sec.headerHeight});
  }
  // After a change of width the content follows it, or the table could scroll sideways.
  if (contentSize().width != frame().width()) setContentSize({frame().width(), contentHeight_});
  placeCells();
  // Comes after placeCells, which brings the headers to the front; the other way round they would
  // cover the index.
  placeSectionIndex(*this);
}

// Cells are placed at once on scrolling, without waiting for a layout pass.
void TableView::offsetChanged() {
  placeCells();
  placeSectionIndex(*this);
}

std::vector<std::string> sectionIndexTitles(const TableView& table) {
  const SectionIndexView* index = sectionIndexOf(table);
  return index ? index->titles() : std::vector<std::string>{};
}

void TableView::reloadData() {
  // Done before the rebuild, while the list still names the shown cells; their identifiers make
  // them available to the next layout.
  for (VisibleCell& v : visible_) recycle(v.cell);
  visible_.clear();
  // Paths may mean other rows after a reload, so none is carried over. The selection goes without
  // a call to the delegate.
  selected_.reset();
  highlighted_.reset();
  confirming_.reset();
  rebuildGeometry();
  // Keep the offset inside the new content.
  const Point o = contentOffset();
  const Point hi = maxOffset(), lo = minOffset();
  // If the content shrank so that the largest offset is 600, an offset of 900 becomes 600; one
  // still in range is not touched.
  const Point c{std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
  if (c != o) setContentOffset(c, false);
  reloadSectionIndex(*this, dataSource_);
  setNeedsLayout();
}

// Reloads the end of the last section, as when rows are appended to a long list. Rows before
// firstRow keep their cells, heights and selection, so the caller must be sure that they and the
// earlier sections are unchanged; only the number of sections is checked.
void TableView::reloadRowsFrom(int firstRow) {
  auto* ds = dataSource_.get();
  // A last section of one height for every row is reloaded whole: that costs no more.
  if (!ds || sections_.empty() || ds->numberOfSections(*this) != numberOfSections() || sections_.back().footer ||
      sections_.back().footerPending || sections_.back().everyRowHeight >= 0 || updateDepth_ > 0) {
    reloadData();
    return;
  }
  const int s = numberOfSections() - 1;
  Section& sec = sections_.back();
  // The tail is rewritten in place, so its rows must first be in the arrays and then be the last
  // ones there. Otherwise the resize below would cut off or overwrite another section's rows.
  measured(sections_.size() - 1);
  keepRowsLast(sec);
  const int oldRows = static_cast<int>(sec.rowCount);
  // A firstRow beyond the old count becomes the old count, so rows added before it are not left
  // without a height.
  firstRow = std::clamp(firstRow, 0, oldRows);
  // The cells of changed rows go back to the pool; the others stay where they are.
  std::erase_if(visible_, [&](VisibleCell& v) {
    if (v.ip.section != s || v.ip.row < firstRow) return false;
    recycle(v.cell);
    return true;
  });
  if (selected_ && selected_->section == s && selected_->row >= firstRow) selected_.reset();
  highlighted_.reset();
  confirming_.reset();

  // The first changed row keeps its old top. If rows are only added, they start where the old rows
  // ended.
  double y = firstRow < oldRows ? rowTops(sec)[static_cast<std::size_t>(firstRow)] : sec.bottom - sec.footerHeight;
  const int rows = std::max(0, ds->numberOfRows(*this, s));
  // The last section's rows are the last of the table's.
  sec.rowCount = static_cast<std::size_t>(rows);
  // Works for growth and shrinking alike: a section starting at entry 50 that goes from 10 rows to
  // 12 makes the arrays 62 long.
  rowTops_.resize(sec.firstRow + sec.rowCount);
  rowHeights_.resize(sec.firstRow + sec.rowCount);
  for (int r = firstRow; r < rows; ++r) {
    const double h = heightOfRow({s, r});
    rowTops_[sec.firstRow + static_cast<std::size_t>(r)] = y;
    rowHeights_[sec.firstRow + static_cast<std::size_t>(r)] = h;
    y += h;
  }
  y += sec.footerHeight;
  sec.bottom = y;
  if (tableFooter_) {
    const Rect f = tableFooter_->frame();
    tableFooter_->setFrame({f.x(), y, f.width(), f.height()});
    y += f.height();
  }
  contentHeight_ = y;
  setContentSize({frame().width(), y});
  const Point o = contentOffset();
  const Point hi = maxOffset(), lo = minOffset();
  const Point c{std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
  if (c != o) setContentOffset(c, false);
  setNeedsLayout();
}

// A section measured when first needed may have its rows anywhere in the arrays; the last section's
// go at their end, where its rows can grow.
void TableView::keepRowsLast(Section& sec) {
  // Otherwise the rows are copied to the end. The old entries stay unused until the next rebuild,
  // because removing them would shift the starting entry of other sections.
  if (sec.firstRow + sec.rowCount == rowTops_.size()) return;
  const std::size_t from = sec.firstRow;
  sec.firstRow = rowTops_.size();
  rowTops_.reserve(sec.firstRow + sec.rowCount);
  rowHeights_.reserve(sec.firstRow + sec.rowCount);
  for (std::size_t r = 0; r < sec.rowCount; ++r) {
    rowTops_.push_back(rowTops_[from + r]);
    rowHeights_.push_back(rowHeights_[from + r]);
  }
}

// ---- updates ----------------------------------------------------------------------------------

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
  // Only the outermost end does the work. An end without a begin leaves the depth at 0 and still
  // rebuilds.
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ > 0) return;
  // Heights may have changed: lay the rows out again, moving the cells smoothly.
  rebuildGeometry();
  View::animate(kUpdateSeconds, [this] { placeCells(); });
}

// Where the rows and sections that survive a deletion land.
struct TableView::Removal {
  // Sections and rows alike are numbered as they were before the deletion. Being sets, they count
  // a path given twice once.
  std::set<int> sections;
  std::set<IndexPath> rows;

  // Gives a row's new path, or nothing if it goes. With section 1 and rows 0 and 2 of section 3
  // deleted, row 4 of section 3 becomes row 2 of section 2. Comparisons use the old path
  // throughout, as a half-shifted one would miscount.
  std::optional<IndexPath> map(IndexPath ip) const {
    if (sections.count(ip.section) || rows.count(ip)) return std::nullopt;
    IndexPath out = ip;
    for (int s : sections)
      if (s < ip.section) --out.section;
    for (const IndexPath& r : rows)
      if (r.section == ip.section && r.row < ip.row) --out.row;
    return out;
  }
};

namespace {
// Moves the cell by its own height or width. The other animations leave it in place, where only
// its fading shows.
Rect exitFrame(const Rect& r, TableViewRowAnimation animation) {
  switch (animation) {
    case TableViewRowAnimation::Top:
      return r.offsetBy(0, -r.height());
    case TableViewRowAnimation::Bottom:
      return r.offsetBy(0, r.height());
    case TableViewRowAnimation::Left:
      return r.offsetBy(-r.width(), 0);
    case TableViewRowAnimation::Right:
      return r.offsetBy(r.width(), 0);
    default:
      return r;
  }
}
}  // namespace

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
  Removal removal;
  removal.rows.insert(rows.begin(), rows.end());
  remove(removal, animation);
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
  Removal removal;
  removal.sections.insert(sections.begin(), sections.end());
  remove(removal, animation);
}

// The data source must already be without the rows. The old geometry is used to work out the
// counts expected after the update, so all of that has to happen before rebuildGeometry.
void TableView::remove(const Removal& removal, TableViewRowAnimation animation) {
  hideDeleteConfirmation();
  // What the data source must say afterwards: the surviving sections with their surviving rows.
  std::vector<int> expected;
  for (int s = 0; s < numberOfSections(); ++s) {
    if (removal.sections.count(s)) continue;
    int n = numberOfRows(s);
    for (const IndexPath& ip : removal.rows)
      if (ip.section == s) --n;
    expected.push_back(n);
  }
  std::vector<VisibleCell> leaving, staying;
  for (VisibleCell& v : visible_) {
    if (auto to = removal.map(v.ip))
      staying.push_back({*to, v.cell});
    else
      leaving.push_back(v);
  }
  // The selection moves with its row and is dropped if the row goes.
  if (selected_) selected_ = removal.map(*selected_);
  rebuildGeometry();
  bool consistent = numberOfSections() == static_cast<int>(expected.size());
  for (int s = 0; consistent && s < numberOfSections(); ++s)
    consistent = numberOfRows(s) == expected[static_cast<std::size_t>(s)];
  // From here on the cells carry their new paths, matching the rebuilt geometry that placeCells
  // reads.
  visible_ = std::move(staying);
  if (!consistent) {
    // The data source did not change as the update says: show what it has now.
    kit::log(LogLevel::Error, "table rows or sections deleted but the data source's counts do not match; reloading");
    // These are no longer in visible_, so reloadData would not find them and they would stay on
    // screen.
    for (VisibleCell& v : leaving) recycle(v.cell);
    reloadData();
    return;
  }
  for (VisibleCell& v : leaving) v.cell->setDeleteConfirmation(false, {});
  // The leaving cells are out of visible_, so placeCells passes them over while the others close
  // the gap. They remain subviews during the animation and are recycled at its end, which is why
  // the completion holds its own copy of the list.
  View::animate(
      animation == TableViewRowAnimation::None ? 0 : kUpdateSeconds,
      [&] {
        placeCells();
        for (VisibleCell& v : leaving) {
          v.cell->setFrame(exitFrame(v.cell->frame(), animation));
          if (animation != TableViewRowAnimation::None) v.cell->setAlpha(0);
        }
      },
      [weak = weak_from_this(), leaving](bool) {
        // The table may be gone by the time a real animation ends.
        auto self = std::static_pointer_cast<TableView>(weak.lock());
        if (!self) return;
        for (const VisibleCell& v : leaving) self->recycle(v.cell);
      });
}

void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
  hideDeleteConfirmation();
  const std::set<IndexPath> added(rows.begin(), rows.end());
  // Where a row that was there before lands (the new rows' paths are their final places).
  auto moved = [&](IndexPath ip) {
    // The set runs in ascending order, so each step sees the shifts before it. With new rows at 1
    // and 3, old row 2 first becomes 3 and then 4.
    for (const IndexPath& a : added)
      if (a.section == ip.section && a.row <= ip.row) ++ip.row;
    return ip;
  };
  // Must come before placeCells, which would otherwise give the old cells the frames of the new
  // rows.
  for (VisibleCell& v : visible_) v.ip = moved(v.ip);
  if (selected_) selected_ = moved(*selected_);
  rebuildGeometry();
  View::animate(kUpdateSeconds, [this] { placeCells(); });
}

// Replaces only cells that are shown; other rows are asked for when they scroll in. Heights are
// not asked for again, so a row that changes its height needs beginUpdates and endUpdates or a
// reload.
void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
  std::set<IndexPath> wanted(rows.begin(), rows.end());
  for (VisibleCell& v : visible_) {
    if (!wanted.count(v.ip)) continue;
    auto old = v.cell;
    // The old cell is not in the pool yet, so the data source cannot get it back by dequeuing. If
    // it returns that same cell on its own account, the cell stays where it is and must not be
    // recycled.
    auto fresh = makeCell(v.ip);
    if (!fresh) continue;
    if (fresh != old) {
      recycle(old);
      insertSubview(fresh, 0);
    }
    v.cell = fresh;
    if (auto* d = tableDelegate_.get()) d->willDisplayCell(*this, *fresh, v.ip);
  }
}

// ---- selection and editing ---------------------------------------------------------------------

void TableView::selectRow(IndexPath ip, bool animated, TableViewScrollPosition position) {
  // At most one row is selected at a time.
  if (selected_ && *selected_ != ip) deselectRow(*selected_, animated);
  // Noted before the cell is looked up: a row out of sight has none, and makeCell reads this when
  // it comes into view. The delegate is not told of a selection made from code.
  selected_ = ip;
  if (auto* cell = cellForRow(ip)) cell->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRow(ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
  if (auto* cell = cellForRow(ip)) cell->setSelected(false, animated);
  if (selected_ == ip) selected_.reset();
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
  const Rect r = rectForRow(ip);
  // True for a path outside the table and for a row of height 0.
  if (r.isEmpty()) return;
  const double h = frame().height();
  Point o = contentOffset();
  switch (position) {
    case TableViewScrollPosition::Top:
      o.y = r.minY();
      break;
    case TableViewScrollPosition::Middle:
      // A row at 400, 44 high, in a frame of 300 gives 422 - 150 = 272.
      o.y = r.midY() - h / 2;
      break;
    case TableViewScrollPosition::Bottom:
      o.y = r.maxY() - h;
      break;
    case TableViewScrollPosition::None:
      scrollRectToVisible(r, animated);
      return;
  }
  // Rows near either end cannot reach the wanted place; the table then stops at its limit.
  const Point lo = minOffset(), hi = maxOffset();
  setContentOffset({o.x, std::clamp(o.y, lo.y, hi.y)}, animated);
}

// The data source must allow editing both in general and for this row. A delegate can still refuse
// by giving another style; without one, deletion is allowed.
bool TableView::rowCanDelete(IndexPath ip) {
  auto* ds = dataSource_.get();
  if (!ds || !ds->supportsEditing(*this) || !ds->canEditRow(*this, ip)) return false;
  auto* d = tableDelegate_.get();
  return !d || d->editingStyleForRow(*this, ip) == TableViewCellEditingStyle::Delete;
}

void TableView::setEditing(bool editing, bool animated) {
  if (editing_ == editing) return;
  editing_ = editing;
  hideDeleteConfirmation();
  View::animate(animated ? kUpdateSeconds : 0, [&] {
    for (VisibleCell& v : visible_) {
      v.cell->setEditing(editing && rowCanDelete(v.ip), animated);
      // Laid out inside the block, so that the changes within the cell are animated as well.
      v.cell->layoutIfNeeded();
    }
  });
}

void TableView::showDeleteConfirmation(IndexPath ip) {
  if (!rowCanDelete(ip)) return;
  // One row at a time shows the button, and the delegate hears the end of the former before the
  // start of the next.
  hideDeleteConfirmation();
  auto* cell = cellForRow(ip);
  if (!cell) return;
  auto* d = tableDelegate_.get();
  if (d) d->willBeginEditingRow(*this, ip);
  confirming_ = ip;
  cell->setDeleteConfirmation(true, d ? d->titleForDeleteConfirmation(*this, ip) : "删除");
}

void TableView::hideDeleteConfirmation() {
  if (!confirming_) return;
  const IndexPath ip = *confirming_;
  // Cleared before the cell and the delegate are called, so a call back into this method returns
  // at once.
  confirming_.reset();
  // No layout first: the data source may already have changed under an update. A row that is not
  // shown has no cell, and recycling took its button away.
  if (auto* cell = shownCell(ip)) cell->setDeleteConfirmation(false, {});
  if (auto* d = tableDelegate_.get()) d->didEndEditingRow(*this, ip);
}

void TableView::commitDelete(IndexPath ip) {
  auto* ds = dataSource_.get();
  if (!ds || !rowCanDelete(ip)) return;
  // The table removes nothing itself: that is up to the data source, which may call deleteRows
  // from here. With this cleared, the hideDeleteConfirmation in that call has nothing to do.
  confirming_.reset();
  ds->commitEditing(*this, TableViewCellEditingStyle::Delete, ip);
}

// ---- touches ----------------------------------------------------------------------------------

TableViewCell* TableView::cellAt(Point p, IndexPath* ip) {
  auto found = indexPathForRowAt(p);
  if (!found) return nullptr;
  if (ip) *ip = *found;
  return cellForRow(*found);
}

void TableView::touchesBegan(const Touch& t) {
  const Point p = t.locationIn(this);
  // Kept for the whole touch: a swipe is measured from here and belongs to the row under this
  // point.
  touchStart_ = p;
  swiping_ = false;
  highlighted_.reset();
  if (confirming_) return;  // this touch only takes the delete button away
  IndexPath ip;
  auto* cell = cellAt(p, &ip);
  if (!cell || !allowsSelection_ || (editing_ && !allowsSelectionEditing_)) return;
  auto* d = tableDelegate_.get();
  if (d && !d->shouldHighlightRow(*this, ip)) return;
  highlighted_ = ip;
  cell->setHighlighted(true, false);  // a cell without a selection style draws nothing for it
}

void TableView::touchesMoved(const Touch& t) {
  const Point p = t.locationIn(this);
  const double dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
  // Counts in both directions, but must be clearly sideways: 40 across and 10 down is a swipe, 40
  // across and 25 down is not, since 40 does not exceed 50. While editing there are no swipes.
  if (!swiping_ && !editing_ && std::abs(dx) > kSwipeDistance && std::abs(dx) > 2 * std::abs(dy)) {
    swiping_ = true;
    if (highlighted_) {
      if (auto* cell = cellForRow(*highlighted_)) cell->setHighlighted(false, false);
    }
    if (auto ip = indexPathForRowAt(touchStart_)) showDeleteConfirmation(*ip);
    // With no row highlighted, lifting the finger cannot select one.
    highlighted_.reset();
  }
}

void TableView::touchesEnded(const Touch& t) {
  // The lift that ends a swipe must not take away the button it has just brought up.
  if (swiping_) return;
  if (confirming_) {
    hideDeleteConfirmation();
    return;
  }
  if (!highlighted_) return;
  const IndexPath ip = *highlighted_;
  highlighted_.reset();
  auto* cell = cellForRow(ip);
  if (cell) cell->setHighlighted(false, false);
  // A finger that was lifted over another row, or over none, selects nothing.
  if (indexPathForRowAt(t.locationIn(this)) != ip) return;
  if (selected_ && *selected_ != ip) deselectRow(*selected_, false);
  selected_ = ip;
  if (cell) cell->setSelected(true, false);
  // Told on each tap, also when the row was already selected.
  if (auto* d = tableDelegate_.get()) d->didSelectRow(*this, ip);
}

// Takes the highlight away without selecting. A delete button already shown stays.
void TableView::touchesCancelled(const Touch&) {
  if (highlighted_) {
    if (auto* cell = cellForRow(*highlighted_)) cell->setHighlighted(false, false);
  }
  highlighted_.reset();
  swiping_ = false;
}

void TableView::draw(Painter&, const Rect&) {}

}  // namespace kit
