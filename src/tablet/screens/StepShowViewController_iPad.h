#pragma once
// The tablet's step list: a recipe's making steps as one scrolling table, a row per step with its
// number (counted from 1 in table order), its text and its picture. Left and Right go from step to
// step.
//
// Pictures come from the disk cache or from the detail screen's downloads, which it announces with
// "StepImageDownloaded" (object the picture, userInfo "url"); each is fitted to 400 x 300 once and
// kept for the life of the screen. A step whose picture is not there yet shows "detail_big".

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/Image.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/ViewController.h"
#include "model/CookItem.h"
#include "ui/ScreenSetup.h"

class StepTableViewCell_iPad : public kit::TableViewCell {
 public:
  explicit StepTableViewCell_iPad(std::string reuseIdentifier);
  kit::Label& orderLabel() { return *orderLabel_; }
  kit::Label& detailLabel() { return *detailLabel_; }
  kit::ImageView& makeImageView() { return *makeImageView_; }
  kit::ImageView& line() { return *line_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<kit::Label> orderLabel_, detailLabel_;
  std::shared_ptr<kit::ImageView> makeImageView_, line_;
};

class StepShowViewController_iPad : public kit::ViewController,
                                    public StepListScreen,
                                    public kit::TableViewDataSource,
                                    public kit::TableViewDelegate {
 public:
  static constexpr double kPictureWidth = 400;
  static constexpr double kPictureHeight = 300;
  static constexpr double kTextWidth = 924;
  static constexpr double kTextWidthBesidePicture = 520;

  explicit StepShowViewController_iPad(std::string nibName = "StepShowViewController_iPad");

  void setStepListData(const std::vector<CookItemStep>& steps) override { items_ = steps; }
  const std::vector<CookItemStep>& items() const { return items_; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void goBack();
  // Left and Right: the step `step` steps on from the one at the top, brought to the top.
  void turnStep(int step);

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath ip) override;
  void willDisplayCell(kit::TableView&, kit::TableViewCell& cell, kit::IndexPath ip) override;
  void imageDownload(const kit::Notification& note);

  kit::TableView& tableView() { return *tableView_; }
  // How many times the table was reloaded for an arriving picture.
  int pictureReloads() const { return pictureReloads_; }

  // Height of a step's text in the list's font at `width`.
  static double textHeight(const std::string& text, double width);

 private:
  kit::Image pictureFor(const std::string& url);

  std::vector<CookItemStep> items_;
  kit::Image placeholder_;
  std::map<std::string, kit::Image> images_;
  std::shared_ptr<kit::TableView> tableView_;
  int pictureReloads_ = 0;
};
