#pragma once
// The rows the table scroll benches show, in the kit's table and in the bare Qt list beside it: 10,000
// one-line recipe titles, each cell of the kit's default style.

#include <memory>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/ui/Font.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace bench {

constexpr int kTextRows = 10000;

inline std::string rowText(int i) { return "菜谱 第 " + std::to_string(i) + " 道：番茄炒蛋"; }

class TextRows : public kit::TableViewDataSource {
 public:
  const kit::LifeGuard& lifeGuard() const { return guard_; }
  int numberOfRows(kit::TableView&, int) override { return kTextRows; }
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& t, kit::IndexPath ip) override {
    auto cell = t.dequeueReusableCell("row");
    if (!cell) {
      cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "row");
      cell->textLabel().setFont(kit::Font::system(16));
    }
    cell->textLabel().setText(rowText(ip.row));
    return cell;
  }

 private:
  kit::LifeGuard guard_;
};

}  // namespace bench
