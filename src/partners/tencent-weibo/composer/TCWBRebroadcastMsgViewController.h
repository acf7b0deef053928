#pragma once
// The Tencent Weibo client's own screen for a new post: text with a live count against the 140-word
// limit, an optional picture, an optional position, mentions and topics from the pickers. While open
// it refreshes the user's cached friend and topic lists for those pickers. The post goes out through
// the engine; its outcome goes straight to the caller.

#include <memory>
#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "kit/Image.h"
#include "kit/LocationManager.h"
#include "kit/NotificationCenter.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/composer/AttachedPictureCtrlView.h"
#include "partners/tencent-weibo/composer/AttachedPictureView.h"
#include "partners/tencent-weibo/composer/UINoteView.h"
#include "partners/tencent-weibo/composer/WordsLeftView.h"

class TCWBRebroadcastMsgViewController : public kit::ViewController,
                                         public kit::TextViewDelegate,
                                         public kit::LocationManagerDelegate {
 public:
  struct Parameters {
    TCWBPostCallbacks callbacks;
    std::string content;
    std::optional<kit::Image> image;
  };
  // Text cut while typing above this many words.
  static constexpr int kTypingCut = 340;
  static constexpr const char* kNoNetworkNote = "网络请求失败,稍候请重试";
  static constexpr const char* kOverLimitTitle = "抱歉, 每条广播字数上限为140字!";
  static constexpr const char* kPictureOnlyText = "#分享图片#";
  static constexpr std::size_t kLargePicture = 512000;

  TCWBRebroadcastMsgViewController(kit::Guarded<TCWBEngine> engine, Parameters parameter);
  ~TCWBRebroadcastMsgViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  unsigned supportedInterfaceOrientations() override;

  // Called by the pickers: the text goes in at the remembered caret.
  void insertTextAtCurrentIndex(const std::string& text);
  void setTextViewIsFirstResponser(bool first);
  void topicViewsubTitle(const std::string& text);

  // Buttons and widgets.
  void cancelCompose();
  void DoneCompose();
  void pickImageBtnClick();
  void positionBtnClicked();
  void friendSearchBtnClicked();
  void topicSearchBtnClicked();
  void AttachedPictureViewClicked();
  void picCtrlViewDelBtnClicked();
  void showNoteView(const std::string& text);
  // End of the three-second locating window.
  void stopLoading();

  // The picture as the user sees it (upright), or none.
  const std::optional<kit::Image>& imageReadyPost() const { return imageReadyPost_; }
  const std::optional<kit::Location>& myLocation() const { return myLocation_; }
  kit::TextView& textView() { return *textView_; }
  WordsLeftView& viewWordNum() { return *viewWordNum_; }
  kit::Button& sendButton() { return *sendButton_; }
  kit::Button& positionButton() { return *positionButton_; }
  kit::ActivityIndicator& loadingView() { return *loadingView_; }
  AttachedPictureView* viewImage() { return viewImage_.get(); }
  AttachedPictureCtrlView* ctrlimageView() { return ctrlimageView_.get(); }
  UINoteView& noteView() { return *noteView_; }
  std::size_t curSelectedRange() const { return curSelectedRange_; }

  // TextViewDelegate
  void textViewDidBeginEditing(kit::TextView& view) override;
  void textViewDidChange(kit::TextView& view) override;
  // LocationManagerDelegate
  void didUpdateToLocation(kit::LocationManager&, const kit::Location& newLocation,
                           const std::optional<kit::Location>& oldLocation) override;
  void didFailWithError(kit::LocationManager&, int code) override;

  // The keyboard height all composers share (216 at start and after a composer closes).
  static double sharedKeyboardHeight();

 private:
  void buildTopBar();
  void buildBands();
  void buildToolBar();
  void attachHandedInPicture();
  void observeKeyboard();
  void keyboardChanged(const kit::Notification& notification);
  void startListRequests();
  void requestMutualPage();
  void requestTopicPage();
  void didRequestMutualList(const kit::Value& reply);
  void didRequestIntimateFriend(const kit::Value& reply);
  void didRequestTopic(const kit::Value& reply);
  void failedRequest(const TCWBError* error);
  TCWBCallbacks listCallbacks(void (TCWBRebroadcastMsgViewController::*onReply)(const kit::Value&));
  void refreshText(bool cutLongText);
  void updateSendButton();
  void showOverLimitSheet();
  void sendPost();
  void takePicture(const kit::Image& picked);
  void closeComposer();
  std::optional<std::string> pictureJpeg() const;

  kit::Guarded<TCWBEngine> weiboEngine_;
  Parameters myDict_;
  std::shared_ptr<kit::View> viewUpBase_, viewMidBase_, viewDownBase_;
  std::shared_ptr<kit::TextView> textView_;
  std::shared_ptr<kit::ImageView> imageViewPlaceBtn_;
  std::shared_ptr<WordsLeftView> viewWordNum_;
  std::shared_ptr<kit::Button> cancelButton_, sendButton_;
  std::shared_ptr<kit::Button> mentionButton_, topicButton_, cameraButton_, positionButton_;
  std::shared_ptr<kit::ActivityIndicator> loadingView_;
  std::shared_ptr<AttachedPictureView> viewImage_;
  std::shared_ptr<AttachedPictureCtrlView> ctrlimageView_;
  std::shared_ptr<UINoteView> noteView_;
  std::optional<kit::Image> imageReadyPost_;
  bool bShowPosition_ = true;
  bool bImageLocal_ = false;
  std::optional<kit::Location> myLocation_;
  std::unique_ptr<kit::LocationManager> locationManager_;
  std::size_t curSelectedRange_ = 0;
  int nMutualIndex_ = 0;
  int nRecentHtIndex_ = 1;
};
