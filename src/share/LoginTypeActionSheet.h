#pragma once
// A sheet for choosing how to log in: a toolbar ("取消", the title, "确定") over a table of the two
// log-in types, "用户名/Email" (row 0) and "VANU号" (row 1). Picking a row dismisses the sheet and
// then tells the delegate the row.

#include <memory>
#include <string>
#include <vector>

#include "kit/ui/ActionSheet.h"
#include "kit/ui/TableView.h"

class SwitchLoginTypeDelegate {
 public:
  virtual ~SwitchLoginTypeDelegate() = default;
  virtual void DidSwitchLoginType(int /*row*/) {}
};

class LoginTypeActionSheet : public kit::ActionSheet, public kit::TableViewDataSource, public kit::TableViewDelegate {
 public:
  static constexpr double kToolbarHeight = 44;

  // `height` in points. The sheet gets (height - 40) / 50 spacer buttons (none below 50) so that it
  // grows tall enough to hold the table.
  LoginTypeActionSheet(double height, const std::string& sheetTitle);

  void done();
  void docancel();

  kit::View& toolBar() { return *toolBar_; }
  kit::TableView& tableView() { return *tableView_; }
  const std::vector<std::string>& items() const { return items_; }
  kit::Guarded<SwitchLoginTypeDelegate> delegate() const { return switchDelegate_; }
  void setDelegate(kit::Guarded<SwitchLoginTypeDelegate> d) { switchDelegate_ = d; }

  static int spacerCount(double height);

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath path) override;
  void didSelectRow(kit::TableView&, kit::IndexPath path) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::View> makeToolbar(const std::string& sheetTitle);

  double height_;
  std::vector<std::string> items_{"用户名/Email", "VANU号"};
  std::shared_ptr<kit::View> toolBar_;
  std::shared_ptr<kit::TableView> tableView_;
  kit::Guarded<SwitchLoginTypeDelegate> switchDelegate_;
};
