#pragma once
// The side index of a table: one short title per section, stacked along the table's right edge
// and staying in place while the rows scroll. Touching a title (or sliding over them) asks the
// table to show that section.

#include <functional>
#include <string>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

class TableView;

// A table's data source that also implements this gets a side index: one title per entry (none: no
// index), and the section a title shows.
class SectionIndexDataSource {
 public:
  virtual ~SectionIndexDataSource() = default;
  virtual std::vector<std::string> sectionIndexTitles(TableView&) = 0;
  virtual int sectionForSectionIndexTitle(TableView&, const std::string& /*title*/, int index) { return index; }
};

// The side index's titles as the data source gave them at the table's last reload (empty: no index).
std::vector<std::string> sectionIndexTitles(const TableView& table);

class SectionIndexView : public View {
 public:
  static constexpr double kWidth = 16;

  explicit SectionIndexView(const Rect& frame = {});

  void setTitles(std::vector<std::string> titles);
  const std::vector<std::string>& titles() const { return titles_; }
  // The title under a point of this view, by index; -1 when there are no titles.
  int indexAt(Point p) const;

  // A title was touched: its index.
  std::function<void(int)> onSelectTitle;

  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  void select(const Touch& t);
  std::vector<std::string> titles_;
  int lastIndex_ = -1;
};

}  // namespace kit
