/*
 * Declares a view controller that keeps a guarded engine and its own copy of the post's
 * parameters, and that receives the text view's and scroll view's callbacks itself. The view
 * accessors dereference their shared pointers unchecked, so call them once the views exist. The
 * picture is the exception: it has no accessor, just a test of whether its view has been created.
 */
#pragma once
// The Tencent Weibo client's screen for sharing media found elsewhere: a short text, the picture and
// the video's preview frame side by side, and a send button. The post goes out through the engine
// with both links; its outcome goes straight to the caller. Pictures load without blocking.

#include <memory>
#include <string>

#include "kit/Guarded.h"
#include "kit/HttpRequest.h"
#include "kit/ui/ActivityIndicator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/composer/UINoteView.h"
#include "partners/tencent-weibo/composer/WordsLeftView.h"

class TCWBRepeatViewController : public kit::ViewController,
                                 public kit::TextViewDelegate,
                                 public kit::ScrollViewDelegate {
 public:
  // Holds the two links as plain strings beside the text and the callbacks; the controller stores
  // the whole set by value in dictRepeat_.
  struct Parameters {
    TCWBPostCallbacks callbacks;
    std::string content;
    std::string imageRefURL;
    std::string videoImageRefURL;
  };
  // These texts are Chinese for "Share", "Network error" and "Request timed out".
  static constexpr const char* kEmptyText = "分享";
  static constexpr const char* kNetworkError = "网络错误";
  static constexpr const char* kTimedOut = "请求超时";

  TCWBRepeatViewController(kit::Guarded<TCWBEngine> engine, Parameters parameter);
  ~TCWBRepeatViewController() override;

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() override;

  void DoneCompose();
  void cancelCompose();
  void showNoteView(const std::string& text);
  int wordNum() const { return wordNum_; }

  kit::TextView& textView() { return *textView_; }
  WordsLeftView& viewWordNum() { return *viewWordNum_; }
  kit::Button& sendButton() { return *sendButton_; }
  kit::PageControl& pageControl() { return *pageControl_; }
  kit::ScrollView& scroViewPic() { return *scroViewPic_; }
  kit::ImageView& videoImage() { return *videoImage_; }
  kit::ImageView& playIcon() { return *playIcon_; }
  kit::ActivityIndicator& videoSpinner() { return *spinner_; }
  UINoteView& noteView() { return *noteView_; }
  bool isPictureShown() const { return pictureView_ != nullptr; }

  // TextViewDelegate
  void textViewDidChange(kit::TextView& view) override;
  // Gets the edit as a range to replace plus its new text, and answers whether the edit may go
  // ahead.
  bool textViewShouldChangeText(kit::TextView&, std::size_t location, std::size_t length,
                                const std::string& replacement) override;
  // ScrollViewDelegate
  void scrollViewDidEndDecelerating(kit::ScrollView& view) override;

 private:
  void buildTopBar();
  void buildPager();
  void refreshCount();
  void fetch(const std::string& url, std::function<void(const kit::Image&)> shown);
  void showPicture(const kit::Image& image);
  void getViedoMiniPicSuccess(const kit::Value& reply);
  void getViedoMiniPicFaile(const TCWBError* error);
  void showOverLimitSheet();
  void closeComposer();

  // Guarded, not owned: test get() before use, as the topic picker does with its composer.
  kit::Guarded<TCWBEngine> wbEngine_;
  Parameters dictRepeat_;
  std::shared_ptr<kit::TextView> textView_;
  std::shared_ptr<WordsLeftView> viewWordNum_;
  // Starts at 0, so wordNum() is defined before the first count.
  int wordNum_ = 0;
  std::shared_ptr<kit::Button> sendButton_;
  std::shared_ptr<kit::ScrollView> scroViewPic_;
  std::shared_ptr<kit::PageControl> pageControl_;
  // Null means no picture is shown; isPictureShown() relies on this.
  std::shared_ptr<kit::ImageView> pictureView_;
  std::shared_ptr<kit::ImageView> videoImage_;
  std::shared_ptr<kit::ImageView> playIcon_;
  std::shared_ptr<kit::ActivityIndicator> spinner_;
  std::shared_ptr<UINoteView> noteView_;
  // Shared ownership keeps each listed request alive while its entry stays here; several can be
  // held at once.
  std::vector<std::shared_ptr<kit::HttpRequest>> downloads_;
};
