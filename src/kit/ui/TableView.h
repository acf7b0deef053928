#pragma once
// A plain-style table: sections with header views, per-row heights, cell reuse (only the visible
// rows have cells), selection, swipe and edit-mode delete, animated row and section deletion,
// row reloads, and table header and footer views.

#include <map>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {

struct IndexPath {
  int section = 0;
  int row = 0;
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRows(TableView&, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
  // Whether the row offers delete by swipe and in edit mode (only asked when commitEditing exists).
  virtual bool canEditRow(TableView&, IndexPath) { return true; }
  // Says whether the data source handles commitEditing; without it no row can be deleted.
  virtual bool supportsEditing(TableView&) { return false; }
  virtual void commitEditing(TableView&, TableViewCellEditingStyle, IndexPath) {}
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Heights: a negative answer means "use the table's value".
  virtual double heightForRow(TableView&, IndexPath) { return -1; }
  // The heights of all the section's rows added up, in one answer, or a negative answer to have each
  // row measured at every reload. A section with an answer has its rows measured (heightForRow) only
  // when they are first needed: shown, hit, or asked for by rectForRow. The sum must be what its
  // rows' heights add up to.
  virtual double heightForRowsInSection(TableView&, int /*section*/) { return -1; }
  // The one height of every row of the section, or a negative answer when its rows differ. A section
  // with an answer is never measured row by row: a reload, a lookup and a layout cost the same for
  // fifty thousand rows as for ten (heightForRow and heightForRowsInSection are not asked).
  virtual double heightOfEveryRow(TableView&, int /*section*/) { return -1; }
  virtual double heightForHeader(TableView&, int /*section*/) { return -1; }
  virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
  virtual double heightForFooter(TableView&, int /*section*/) { return -1; }
  virtual std::shared_ptr<View> viewForFooter(TableView&, int /*section*/) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
  virtual bool shouldHighlightRow(TableView&, IndexPath) { return true; }
  virtual void didSelectRow(TableView&, IndexPath) {}
  virtual void didDeselectRow(TableView&, IndexPath) {}
  virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmation(TableView&, IndexPath) { return "删除"; }
  virtual void willBeginEditingRow(TableView&, IndexPath) {}
  virtual void didEndEditingRow(TableView&, IndexPath) {}
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  ~TableView() override;

  void setDataSource(Guarded<TableViewDataSource> ds) {
    dataSource_ = ds;
    reloadData();
  }
  void setDelegate(Guarded<TableViewDelegate> d);
  Guarded<TableViewDelegate> tableDelegate() const { return tableDelegate_; }

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; }
  void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; }
  void setSeparatorColor(const Color& c) {
    separatorColor_ = c;
    setNeedsDisplay();
  }
  void setSeparatorStyleNone(bool none) {
    separatorNone_ = none;
    setNeedsDisplay();
  }
  bool showsSeparators() const { return !separatorNone_ && !separatorColor_.isClear(); }
  Color separatorColor() const { return separatorColor_; }
  void setAllowsSelection(bool on) { allowsSelection_ = on; }
  void setAllowsSelectionDuringEditing(bool on) { allowsSelectionEditing_ = on; }

  void setTableHeaderView(std::shared_ptr<View> v);
  void setTableFooterView(std::shared_ptr<View> v);
  View* tableHeaderView() const { return tableHeader_.get(); }
  View* tableFooterView() const { return tableFooter_.get(); }

  // A cell made before with this identifier and now off screen, or nullptr.
  std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

  void reloadData();
  // The rows of the last section from `firstRow` on changed (rows appended at the end, a last row
  // that turned into another kind); the rows before it did not. Only the changed rows are measured
  // and given cells again, so appending to a long list costs in proportion to what changed. Any
  // other change (sections, a section footer view) reloads everything.
  void reloadRowsFrom(int firstRow);
  void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation animation);
  void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
  void beginUpdates();
  void endUpdates();

  int numberOfSections() const { return static_cast<int>(sections_.size()); }
  int numberOfRows(int section) const;
  Rect rectForRow(IndexPath ip) const;
  Rect rectForHeader(int section) const;
  std::optional<IndexPath> indexPathForRowAt(Point contentPoint) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  // The cell of a visible row, or nullptr.
  TableViewCell* cellForRow(IndexPath ip) const;
  std::vector<TableViewCell*> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  void scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated);

  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRow(IndexPath ip, bool animated, TableViewScrollPosition position = TableViewScrollPosition::None);
  void deselectRow(IndexPath ip, bool animated);

  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated);
  // Swipe-to-delete: shows the delete button on that row (as a sideways swipe does).
  void showDeleteConfirmation(IndexPath ip);
  void hideDeleteConfirmation();
  // The delete button or the editing control was pressed (what a tap on them does).
  void commitDelete(IndexPath ip);

  // Number of cells the table has ever made (tests count that only visible rows get one).
  std::size_t cellsCreated() const { return cellsCreated_; }

  // Touch handling of rows: highlight on touch, select on release, swipe to delete.
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& dirty) override;

 protected:
  void offsetChanged() override;

 private:
  struct Section {
    double headerTop = 0, headerHeight = 0;
    double footerHeight = 0;
    // Its rows in the table's rowTops_ and rowHeights_: one pair of arrays for the whole table, so
    // that a table of many sections is laid out and let go of without an allocation for each.
    std::size_t firstRow = 0, rowCount = 0;
    // False while its rows, summed in one answer, have not been measured one by one (see measured).
    bool rowsMeasured = true;
    // Not negative: every row is this high, and its rows are in neither array (see rowTop).
    double everyRowHeight = -1;
    double top = 0, bottom = 0;  // whole section incl. header and footer
    std::shared_ptr<View> header;
    std::shared_ptr<View> footer;
    // A header or footer of a given height whose view is asked for when it first shows.
    bool headerPending = false, footerPending = false;
  };
  struct VisibleCell {
    IndexPath ip;
    std::shared_ptr<TableViewCell> cell;
  };
  struct Removal;
  void remove(const Removal& removal, TableViewRowAnimation animation);
  void rebuildGeometry();
  // Measures the section's rows into the arrays, from the bottom of its header; returns their bottom.
  double measureRows(int section);
  // The section with its rows measured, now if they were summed and not needed until now.
  const Section& measured(std::size_t section) const;
  void keepRowsLast(Section& sec);
  void placeCells();
  void placeHeaders();
  // The section's header or footer view, asked for now if it was left until it shows.
  std::shared_ptr<View> sectionView(int section, bool header);
  void recycle(std::shared_ptr<TableViewCell> cell);
  std::shared_ptr<TableViewCell> makeCell(IndexPath ip);
  double sectionViewHeightFor(int section, bool header);
  // What the delegate says of the row's height, the table's own height if it says nothing.
  double heightOfRow(IndexPath ip);
  bool rowCanDelete(IndexPath ip);
  TableViewCell* cellAt(Point contentPoint, IndexPath* ip);
  // The cell of a row in the visible list as it stands, without laying out first.
  TableViewCell* shownCell(IndexPath ip) const;

  TableViewStyle style_;
  Guarded<TableViewDataSource> dataSource_;
  Guarded<TableViewDelegate> tableDelegate_;
  double rowHeight_ = 44;
  double sectionHeaderHeight_ = 22;
  double sectionFooterHeight_ = 0;
  Color separatorColor_ = Color::grey(0.88);
  bool separatorNone_ = false;
  bool allowsSelection_ = true;
  bool allowsSelectionEditing_ = false;
  std::shared_ptr<View> tableHeader_;
  std::shared_ptr<View> tableFooter_;
  std::vector<Section> sections_;
  std::vector<double> rowTops_;  // content y of each row, section after section
  std::vector<double> rowHeights_;
  std::span<const double> rowTops(const Section& sec) const { return {rowTops_.data() + sec.firstRow, sec.rowCount}; }
  std::span<const double> rowHeights(const Section& sec) const {
    return {rowHeights_.data() + sec.firstRow, sec.rowCount};
  }
  // The row's top and height in the content, measured or of a section whose rows are all one height.
  double rowTop(const Section& sec, std::size_t row) const;
  double rowHeightIn(const Section& sec, std::size_t row) const;
  // The last row whose top is at or above `y`, the first row when none is.
  std::size_t rowFrom(const Section& sec, double y) const;
  std::vector<VisibleCell> visible_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;
  std::vector<std::shared_ptr<View>> headerViews_;  // the section headers and footers in the table now
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> highlighted_;
  std::optional<IndexPath> confirming_;
  bool editing_ = false;
  int updateDepth_ = 0;
  bool swiping_ = false;
  Point touchStart_;
  std::size_t cellsCreated_ = 0;
  double contentHeight_ = 0;
};

}  // namespace kit
