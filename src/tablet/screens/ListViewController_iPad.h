#pragma once
// The tablet's shopping list, the root of its fifth tab: the phone shopping list (its store,
// archives, ticks, deletions by id and "ListChangeFromDetail"/"ListChangeFromList") drawn as
// 600-point cards of ingredient lines in the middle of the landscape screen. Every row part is a
// button: the head opens the recipe, a line ticks, the delete button asks through an ExAlertView
// that carries the recipe's id.

#include <memory>
#include <string>

#include "screens/ListViewController.h"

class ListViewController_iPad : public ListViewController {
 public:
  static constexpr const char* kNibName = "ListViewController_iPad";
  static constexpr double kHeadHeight = 50;
  static constexpr double kIngredientHeight = 50;
  static constexpr double kClosingHeight = 20;
  static constexpr double kHeaderHeight = 30;
  static constexpr int kBackgroundTag = 999;

  explicit ListViewController_iPad(std::string nibName = kNibName);

  void loadView() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  unsigned supportedInterfaceOrientations() override;

  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForHeader(kit::TableView&, int) override { return kHeaderHeight; }
  std::shared_ptr<kit::View> viewForHeader(kit::TableView&, int section) override;
  bool shouldHighlightRow(kit::TableView&, kit::IndexPath) override { return false; }
  void didSelectRow(kit::TableView&, kit::IndexPath) override {}

  void deleteCookItem(kit::Control& sender) override;
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;
  std::shared_ptr<kit::View> footerView() override;
  // The two 5 x 50 side strips of an ingredient row's background button.
  static void add2linesToBgButton(kit::View& button);

 private:
  double heightOf(RowKind kind) const override;
  std::shared_ptr<kit::TableViewCell> headCell(kit::TableView& table, kit::IndexPath ip);
  std::shared_ptr<kit::TableViewCell> ingredientCell(kit::TableView& table, kit::IndexPath ip);
  std::shared_ptr<kit::TableViewCell> closingCell(kit::TableView& table);
  std::shared_ptr<kit::TableViewCell> emptyCell(kit::TableView& table);
  void clickOnTitleCell(kit::Control& sender);
  void clickOnPrepareCell(kit::Control& sender);
};
