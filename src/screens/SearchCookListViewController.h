#pragma once
// The recipes found for one search keyword, page by page: the list screen base with its spinner
// and pull-to-refresh header, always fetched from the service (each good page is still cached by
// the base). A tapped recipe opens the detail screen.

#include <string>

#include "ui/CookbookListViewController.h"

class SearchCookListViewController : public CookbookListViewController {
 public:
  explicit SearchCookListViewController(std::string nibName = kNibName);

  void viewDidLoad() override;
  // Shows the keyword as the title and hides the tab shell's bar.
  void viewWillAppear(bool animated) override;
  // Phone: portrait only.
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return false; }
  unsigned supportedInterfaceOrientations() override;

  void goBack();
  void imageTextGridClicked(ImageTextGrid& grid) override;
  // Empties the list and asks for the first page again.
  void pullDownToRefresh() override;
  // The next page, when there is one and none is loading.
  void pullUpToRefresh() override;

  // Starts the list for a keyword as typed: the first page, spinner running.
  void setupWithKeyword(const std::string& keyword);
  // One page: offline, the no-network alert instead.
  void setupWithKeyword(const std::string& keyword, int pageFrom, int pageSize);

  // The service path of one page, the keyword percent-escaped as UTF-8.
  static std::string pagePath(const std::string& keyword, int pageFrom, int pageSize);
  const std::string& keyword() const { return keyword_; }

 private:
  std::string keyword_;
};
