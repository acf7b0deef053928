#pragma once
// One page of the home screen: the recipe's big picture, its name, making time, effects and brief,
// and the author's icon and name. The home screen recycles pages; a page loads its two pictures a
// moment after it is given a recipe, and stops loading when it gets another one or is recycled. A
// picture that could not be had is asked for again when the network comes back and when the home
// screen shows again.

#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/Timer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "model/CookItem.h"
#include "ui/PictureLoader.h"

class MainCookView;

class MainCookViewDelegate {
 public:
  virtual ~MainCookViewDelegate() = default;
  // A tap on the page; a tap on the author area.
  virtual void mainCookView(int /*itemIndex*/) {}
  virtual void mainCookViewUser(int /*itemIndex*/) {}
};

class MainCookView : public kit::View {
 public:
  static constexpr double kPictureHeight = 225;
  static constexpr double kAuthorAreaHeight = 40;
  static constexpr double kIconSize = 30;
  static constexpr int kPictureTimeoutSeconds = 90;
  // Pictures are asked for this long after a page gets its recipe, so that a fast swipe past a
  // page costs no downloads.
  static constexpr std::chrono::milliseconds kDownloadDelay{100};

  explicit MainCookView(const kit::Rect& frame = {});
  ~MainCookView() override;

  kit::Guarded<MainCookViewDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<MainCookViewDelegate> delegate) { delegate_ = delegate; }

  // Shows `item` as the page of index `itemIndex`. The recipe the page already shows changes
  // nothing, unless recycling stopped its pictures before they came: those are asked for again.
  void prepareCookItem(const CookItem& item, int itemIndex);
  // The page goes back to the pool: its picture loads stop.
  void prepareForReusue();
  // Asks again, once, for each picture whose last load gave none (while online): the network came
  // back, or the page shows again after the service was down.
  void retryMissingPictures();

  const CookItem& item() const { return item_; }
  int itemIndex() const { return itemIndex_; }
  kit::ImageView& sImageView() { return *sImageView_; }
  kit::ImageView& uImgView() { return *uImgView_; }
  kit::ImageView& authorPicture() { return *authorPicture_; }
  kit::ImageView& loadingView() { return *loadingView_; }
  kit::Label& uTitle() { return *uTitle_; }
  kit::Label& sTitle() { return *sTitle_; }
  kit::Label& sContent() { return *sContent_; }
  kit::Label& makeTime() { return *makeTime_; }
  kit::Label& effect() { return *effect_; }
  kit::Button& uBtn() { return *uBtn_; }
  bool isLoadingPictures() const;

  // Height of `text` set in `font` within `width`, at most `lines` lines (0: any number).
  static double getSizeOfText(const std::string& text, const kit::Font& font, double width, int lines);
  // The picture size in pixels: twice the points on the high-density phone screens.
  static kit::Size pictureSize();

  void layoutSubviews() override;
  void touchesEnded(const kit::Touch& touch) override;

 private:
  void uBtnAction();
  void cancelSRequest();
  void cancelURequest();
  void downloadImages();
  void downloadSImage(const std::string& url);
  void downloadUImage(const std::string& url);
  void setUImg(const kit::Image& picture);
  void showPicture(const kit::Image& picture);

  kit::Guarded<MainCookViewDelegate> delegate_;
  CookItem item_;
  bool hasItem_ = false;
  int itemIndex_ = 0;

  std::shared_ptr<kit::ImageView> sImageView_;
  std::shared_ptr<kit::ImageView> loadingView_;
  std::shared_ptr<kit::ImageView> uBgView_;
  std::shared_ptr<kit::ImageView> uImgView_;
  std::shared_ptr<kit::ImageView> authorPicture_;
  std::shared_ptr<kit::Label> uTitle_;
  std::shared_ptr<kit::Button> uBtn_;
  std::shared_ptr<kit::Label> sTitle_;
  std::shared_ptr<kit::Label> makeTime_;
  std::shared_ptr<kit::Label> effect_;
  std::shared_ptr<kit::Label> sContent_;

  kit::Timer downloadTimer_;
  bool pictureMissing_ = false;  // the last load of the big picture gave none
  bool iconMissing_ = false;     // the same for the author's picture
  bool loadsDropped_ = false;    // recycling stopped the pictures before they came
  PictureLoader pictureLoader_;
  PictureLoader iconLoader_;
};
