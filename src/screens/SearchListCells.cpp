/*
 * Builds or reuses the table rows for keywords, status texts and loading more. Each function asks
 * the table for a cell by identifier, creates one if there is none, and then sets the content
 * again, because a reused cell still shows its previous row. Labels are found again by their tags,
 * so no cell subclass is needed for the keyword and status rows.
 */
#include "screens/SearchListCells.h"

#include "kit/ui/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Pictures.h"
#include "ui/MoreTableCell.h"

namespace SearchListCells {
namespace {

constexpr double kRowHeight = 44;
const kit::Color kTextGrey = kit::Color::grey(0.6);

std::shared_ptr<kit::Label> makeLabel(const kit::Rect& frame, double fontSize, kit::TextAlignment alignment) {
  auto label = std::make_shared<kit::Label>(frame);
  label->setFont(kit::Font::system(fontSize));
  label->setTextColor(kTextGrey);
  label->setTextAlignment(alignment);
  label->setBackgroundColor(kit::Color::clear());
  return label;
}

std::shared_ptr<kit::TableViewCell> makeKeywordCell(const std::string& identifier, bool centred) {
  auto cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, identifier);
  cell->setBackgroundColor(kit::Color::clear());
  const double width = 320;
  auto keyword = centred ? makeLabel({0, 0, width, kRowHeight}, 16, kit::TextAlignment::Center)
                         : makeLabel({10, 0, 230, kRowHeight}, 16, kit::TextAlignment::Left);
  // The tag is the only way back to this label once the cell is reused.
  keyword->setTag(kKeywordLabelTag);
  cell->contentView().addSubview(keyword);
  // Each keyword cell gets the date label, even when centred; an empty date simply leaves it
  // blank.
  auto date = makeLabel({250, 0, 62, kRowHeight}, 11, kit::TextAlignment::Left);
  date->setTag(kDateLabelTag);
  cell->contentView().addSubview(date);
  // At 43 with height 1, the line takes the last point of the 44-point row.
  auto line = std::make_shared<kit::ImageView>(kit::Rect{11, 43, 298, 1});
  line->setImage(kit::imageNamed("list_bottom.png"));
  cell->contentView().addSubview(line);
  auto selected = std::make_shared<kit::View>();
  selected->setBackgroundColor(kit::Color::grey(240.0 / 255.0));
  cell->setSelectedBackgroundView(selected);
  return cell;
}

}  // namespace

std::shared_ptr<kit::TableViewCell> searchModeTableViewCell(kit::TableView& table, const std::string& identifier,
                                                            const std::string& text, const std::string& date,
                                                            bool centred) {
  auto cell = table.dequeueReusableCell(identifier);
  if (!cell) cell = makeKeywordCell(identifier, centred);
  // The cast gives null when no label has the tag, in which case the text is skipped.
  if (auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kKeywordLabelTag))) label->setText(text);
  if (auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kDateLabelTag))) label->setText(date);
  return cell;
}

std::shared_ptr<kit::TableViewCell> cellForDataStatus(kit::TableView& table, const std::string& text, double height) {
  auto cell = table.dequeueReusableCell("DataStatusCell");
  if (!cell) {
    cell = std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, "DataStatusCell");
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(kit::Color::clear());
    auto label = makeLabel({0, 0, 320, height}, 14, kit::TextAlignment::Center);
    label->setTextColor(kit::Color::grey(0.4));
    label->setTag(kKeywordLabelTag);
    label->setAutoresizingMask(kit::Autoresizing::FlexibleSize);
    cell->contentView().addSubview(label);
  }
  if (auto* label = dynamic_cast<kit::Label*>(cell->contentView().viewWithTag(kKeywordLabelTag))) {
    label->setText(text);
    // One identifier serves both the 44-point history notice and the table-high search status, so
    // a reused cell may have the other height and its label must be resized.
    label->setFrame({0, 0, table.frame().width(), height});
  }
  return cell;
}

// Loading takes precedence over failure, and failure over the idle title, so a retry after a
// failure shows as loading.
std::shared_ptr<kit::TableViewCell> cellForMore(kit::TableView& table, bool loading, bool failed,
                                                const std::string& idleTitle) {
  auto cell = std::dynamic_pointer_cast<MoreTableCell>(table.dequeueReusableCell("more"));
  if (!cell) {
    cell = std::make_shared<MoreTableCell>(kit::TableViewCellStyle::Default, "more");
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::Grey);
  }
  // Set on each call, also when false, so that a reused cell leaves its earlier loading state.
  cell->setLoadingMore(loading);
  if (loading) return cell;
  if (failed)
    cell->showLoadFailed();
  else
    cell->title().setText(idleTitle);
  return cell;
}

}  // namespace SearchListCells
