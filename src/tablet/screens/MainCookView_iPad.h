#pragma once
// One recipe card of the tablet home's row: a white rounded 370 x 600 card with the recipe's
// picture cut to a 370-point square, the author's masked icon and name, the recipe's name and
// brief, its making time and effects, and a "查看详细" button at the bottom.
//
// A tap on the card or its button asks the delegate to open the recipe; a tap on the author's icon
// asks it to open the author. The card loads its two pictures itself: from the disk cache, else
// downloaded while online. A picture that cannot be had while online (an error status, a dropped
// connection, a body that is no picture) turns the picture into a retry button; a picture that
// could not be had is asked for again when the home shows again.

#include <chrono>
#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"
#include "model/CookItem.h"
#include "ui/MainCookView.h"
#include "ui/PictureLoader.h"

class MainCookView_iPad : public kit::View {
 public:
  static constexpr double kWidth = 370;
  static constexpr double kHeight = 600;
  static constexpr double kPictureSide = 370;
  static constexpr int kTimeoutSeconds = 90;
  static constexpr std::chrono::milliseconds kIconDelay{100};

  explicit MainCookView_iPad(const kit::Rect& frame);
  ~MainCookView_iPad() override;

  // The home's card delegate (the phone page's protocol: open the recipe, open the author).
  void setDelegate(kit::Guarded<MainCookViewDelegate> delegate) { delegate_ = delegate; }

  // Binds the card to `item` at `itemIndex`. The item already shown changes nothing (the index
  // included), so that its downloads keep running.
  void prepareCookItem(const CookItem& item, int itemIndex);
  void prepareForReusue() { setTag(-1); }

  void layoutSubviews() override;
  void touchesEnded(const kit::Touch& touch) override;

  void detailAction();
  void uBtnAction();
  // Asks for the recipe's picture again (the retry tap).
  void downloadImages();
  // Asks again, once, for each picture whose last load gave none (while online): the home shows
  // again after the service was down.
  void retryMissingPictures();

  const CookItem& item() const { return item_; }
  int itemIndex() const { return itemIndex_; }
  kit::ImageView& sImageView() { return *sImageView_; }
  kit::ImageView& uImgView() { return *uImgView_; }
  kit::Label& uTitle() { return *uTitle_; }
  kit::Label& sTitle() { return *sTitle_; }
  kit::Label& sContent() { return *sContent_; }
  kit::Label& makeTime() { return *makeTime_; }
  kit::Label& effect() { return *effect_; }
  kit::Button& uBtn() { return *uBtn_; }
  kit::Button& detailBtn() { return *detailBtn_; }
  kit::ImageView& activityView() { return *activityView_; }
  // Whether a tap on the picture retries its download.
  bool offersRetry() const { return mainImgviewtap_ != nullptr; }
  bool isLoadingPicture() const { return pictureLoader_.isLoading(); }
  bool isLoadingIcon() const { return iconLoader_.isLoading(); }

 private:
  void clearPictures();
  void downloadSImage(const std::string& url);
  void pictureArrived(const kit::Image& picture);
  void addMainImgviewtap();
  void downloadUImage(const std::string& url);
  void setUImg(const kit::Image& image);
  void cancelSRequest() { pictureLoader_.cancel(); }
  void cancelURequest() { iconLoader_.cancel(); }

  kit::Guarded<MainCookViewDelegate> delegate_;
  CookItem item_;
  bool hasItem_ = false;
  int itemIndex_ = 0;

  std::shared_ptr<kit::ImageView> activityView_;
  std::shared_ptr<kit::TapGestureRecognizer> mainImgviewtap_;
  std::shared_ptr<kit::Label> sTitle_, sContent_, uTitle_, makeTime_, effect_;
  std::shared_ptr<kit::ImageView> sImageView_, uImgView_, timeIcon_, effectIcon_;
  std::shared_ptr<kit::Button> uBtn_, detailBtn_;
  std::shared_ptr<kit::View> uBgView_, separator_;
  PictureLoader pictureLoader_;
  PictureLoader iconLoader_;
  bool pictureMissing_ = false;  // the last load of the recipe's picture gave none
  bool iconMissing_ = false;     // the same for the author's picture
};
