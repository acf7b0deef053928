#pragma once
// The QQ Connect client's move-and-scale screen: the user moves and zooms a picture under a square
// the width of the screen and picks the square's part as the QQ head picture. The screen uploads
// nothing itself: it hands the cut to its delegate (the facade, which answers the upload's sequence
// number) and shows the answer the facade feeds back. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/Image.h"
#include "kit/Timer.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "partners/qq-connect/TCUiViewControllerPro.h"
#include "partners/qq-connect/UINotifyView.h"

class SetHeadImageViewController;

// The uploader behind the screen.
class setHeadImageDelegate {
 public:
  virtual ~setHeadImageDelegate() = default;
  // Starts the upload of the cut; its sequence number, -1 when nothing was sent.
  virtual std::int32_t didFinishedSetUserLocalPic(SetHeadImageViewController&, const kit::Image& /*image*/,
                                                  const std::string& /*fileName*/) {
    return -1;
  }
  // The screen is done (cancelled, or a successful upload's notice has gone).
  virtual bool didCancelled(SetHeadImageViewController&) { return true; }
  const kit::LifeGuard& lifeGuard() const { return lifeGuard_; }

 private:
  kit::LifeGuard lifeGuard_;
};

inline constexpr const char* kHeadImageDefaultFileName = "qqPic";
inline constexpr const char* kHeadImageSelectTitle = "选取";
inline constexpr const char* kHeadImageRetryTitle = "重试";
inline constexpr const char* kHeadImageCancelTitle = "取消";
inline constexpr const char* kHeadImageNetworkNotice = "网络有问题，检查一下网络再重试:)";
inline constexpr const char* kHeadImageRefusedNotice = "设置出错了，请重新登录再尝试下呢:)";
inline constexpr const char* kHeadImageDoneNotice = "设置成功";
// The pictures of the client's resource bundle.
inline constexpr const char* kTencentBundlePicture_qqicon = "TencentOpenApi_IOS_Bundle.bundle/qqicon.png";
inline constexpr const char* kTencentBundlePicture_error = "TencentOpenApi_IOS_Bundle.bundle/error.png";
inline constexpr const char* kTencentBundlePicture_success = "TencentOpenApi_IOS_Bundle.bundle/success.png";

class SetHeadImageViewController : public kit::ViewController,
                                   public kit::ScrollViewDelegate,
                                   public TCUiViewControllerPro {
 public:
  // Pictures larger than this many pixels are shown scaled down to 2048 on the longer side.
  static constexpr double kMaxPixels = 2048.0 * 2048.0;
  static constexpr int kMaxUploadSide = 640;
  static constexpr std::size_t kNickLimit = 24;

  SetHeadImageViewController();
  ~SetHeadImageViewController() override;

  // The whole screen, under the status bar (which the screen hides).
  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void didReceiveMemoryWarning() override { cancelBtnClick(); }
  bool shouldAutorotate() override { return false; }
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation) override { return false; }
  unsigned supportedInterfaceOrientations() override;

  // The picture to cut; a large one is scaled down first.
  void setImage(const kit::Image& image);
  // The nick in the top band, cut to 24 units with "…".
  void setNick(const std::string& nick);
  // The text cut to `limit` units (a character below code 256 counts 1, any other 2), "…" added
  // when something was cut.
  static std::string stringByTCOSDKTruncateWithDotAtLimit(std::size_t limit, const std::string& text);
  static kit::Size ajustDisplaySize(kit::Size pictureSize, double side);
  static kit::Image imageWithImage(const kit::Image& image, kit::Size size);
  static kit::Image getSubImage(const kit::Image& image, const kit::Rect& rect);

  void cancelBtnClick();
  void selectBtnClick();
  // The upload's answer (none: nothing happens but the reset of the busy state).
  void setUserHeadPicResponse(const APIResponse* response);

  // TCUiViewControllerPro
  bool setViewControllerData(const kit::Dictionary& data) override;
  bool setViewControllerResponse(const APIResponse* response) override;

  // kit::ScrollViewDelegate
  kit::View* viewForZoomingInScrollView(kit::ScrollView&) override { return headImage_.get(); }
  void scrollViewWillBeginDragging(kit::ScrollView&) override;

  const std::optional<std::string>& nick() const { return nick_; }
  const std::string& fileName() const { return fileName_; }
  void setFileName(std::string name) { fileName_ = std::move(name); }
  const std::string& appId() const { return appId_; }
  void setAppId(std::string appId) { appId_ = std::move(appId); }
  kit::Guarded<setHeadImageDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<setHeadImageDelegate> delegate) { delegate_ = delegate; }
  const std::optional<kit::Image>& image() const { return image_; }
  std::int32_t seq() const { return seq_; }
  bool isSetUserPic() const { return isSetUserPic_; }

  // Parts tests and the tour look at.
  kit::ScrollView* scrollView() const { return scrollView_.get(); }
  kit::Button* selectButton() const { return selectBtn_.get(); }
  kit::Button* cancelButton() const { return cancelBtn_.get(); }
  kit::Label* nickLabel() const { return nickLabel_.get(); }
  UINotifyView* notifyView() const { return notify_.get(); }
  kit::ActivityIndicator* activityView() const { return activityView_.get(); }
  // The square the cut takes, in picture pixels, at the scroller's present zoom and offset.
  kit::Rect cutRect() const;

 private:
  void buildMasks(double width, double height);
  void buildToolbar(double width, double height);
  void buildNickAndHint(double width);
  void resetImage();
  void layoutNick();
  void onTimer();
  void onClickApp();
  void showBusy();
  void stopBusy();
  std::int32_t handOver(const kit::Image& cut);
  void showRetry(const char* notice);
  void showNotify(const std::optional<kit::Image>& picture, const std::string& text);
  void onTimerNotifyView();
  void removeNotifyView();
  void dropNotice();
  void report(const char* action) const;
  void reportTimed(const char* action) const;
  double topMaskHeight() const;

  std::shared_ptr<kit::ScrollView> scrollView_;
  std::shared_ptr<kit::ImageView> headImage_;
  std::shared_ptr<kit::View> topView_;
  std::shared_ptr<kit::View> bottomView_;
  std::shared_ptr<DestRectView> destRectView_;
  std::shared_ptr<kit::View> toolbar_;
  std::shared_ptr<kit::Button> cancelBtn_;
  std::shared_ptr<kit::Button> selectBtn_;
  std::shared_ptr<kit::Label> nickLabel_;
  std::shared_ptr<kit::ImageView> qqImage_;
  std::shared_ptr<kit::Label> lable_;
  std::optional<kit::Image> image_;
  std::shared_ptr<UINotifyView> notify_;
  bool isCancelled_ = false;
  bool isSetUserPic_ = false;
  bool lastControllerStatusBarHidden_ = false;
  std::int32_t seq_ = -1;
  double enterTime_ = 0;
  double clickTime_ = 0;
  std::optional<std::string> nick_;
  std::string fileName_ = kHeadImageDefaultFileName;
  std::string appId_;
  kit::Guarded<setHeadImageDelegate> delegate_;
  std::shared_ptr<kit::ActivityIndicator> activityView_;
  kit::Timer timer_;        // the cut, a moment after "选取"
  kit::Timer noticeTimer_;  // the notice's time on screen
};
