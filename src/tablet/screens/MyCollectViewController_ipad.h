#pragma once
// The tablet's favourites, the root of its fourth tab: the phone favourites screen with the
// recipes as picture cards, four to a row. In management mode every card has a delete badge and a
// last row clears them all; with none, an empty-state picture and a button to the category tab.
// The list, the "管理"/"确定" switch, clearing all and following "MyCollectChange" are the phone
// screen's; this screen adds the layout, its own delete question and the card pictures, looked up
// as each card is drawn (so a long list costs only the cards shown) in memory, then on disk, else
// downloaded once on the screen's request queue. A card whose picture
// could not be had keeps the placeholder with its ring still, until the next visit asks again. While
// a launch makes the favourites' table again, one row says so, as on the phone.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "kit/Image.h"
#include "screens/MyCollectViewController.h"
#include "ui/ImageTextGrid.h"

class MyCollectViewController_ipad : public MyCollectViewController, public ImageTextGridDelegate {
 public:
  static constexpr const char* kNibName = "MyCollectViewController_ipad";
  static constexpr int kPerRow = 4;
  static constexpr double kCardRowHeight = 264;
  static constexpr double kClearRowHeight = 100;
  static constexpr double kRequestTimeoutSeconds = 60;
  static constexpr int kFirstGridTag = 1001;  // position p has grid tag 1001 + p and badge tag 1 + p

  explicit MyCollectViewController_ipad(std::string nibName = kNibName);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation orientation) override;
  bool shouldAutorotate() override { return true; }
  unsigned supportedInterfaceOrientations() override;

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForRow(kit::TableView& table, kit::IndexPath ip) override;
  // The card rows are of one height; the clear-all row of the management mode is not.
  double heightOfEveryRow(kit::TableView& table, int section) override;
  bool shouldHighlightRow(kit::TableView&, kit::IndexPath) override { return false; }
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;

  void imageTextGridClicked(ImageTextGrid& grid) override;
  void onDelete(kit::Control& badge);
  void onClearAll();
  void onViewChefCookBook() override;
  void actionSheetClickedButton(kit::ActionSheet& sheet, int buttonIndex) override;

  // The card picture of `url`: memory, then the disk cache; null when neither has it.
  kit::Image getImageByUrl(const std::string& url);
  std::size_t iconsInMemory() const { return icons_.size(); }

 private:
  std::shared_ptr<kit::TableViewCell> cardCell(kit::TableView& table, int row);
  std::shared_ptr<kit::TableViewCell> clearAllCell(kit::TableView& table);
  std::shared_ptr<kit::TableViewCell> emptyCell(kit::TableView& table);
  void fillGrid(ImageTextGrid& grid, int index);
  // The picture of a card being drawn, as getImageByUrl; when neither cache has it, it is asked for once.
  kit::Image cardPicture(const std::string& url);
  void downloadImage(const std::string& url, const std::string& identify);
  void downloadImageFinish(kit::HttpRequest& request);
  void downloadImageFail(kit::HttpRequest& request);
  int cardRows() const;
  void retryFailedPictures();

  std::map<std::string, kit::Image> icons_;  // by the MD5 of the picture's URL
  std::set<std::string> asked_;              // digests downloaded or being downloaded
  std::set<std::string> failed_;             // digests whose load ended without a picture, until a visit
};
