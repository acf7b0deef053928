#pragma once
// The shake screen ("摇一摇"): each shake of the device fetches a batch of seven random recipes. Two
// halves of a picture part and close again on a shake (with a sound, unless "sound_enable" is off),
// and a cover sliding over the screen carries the list of the batch; a tapped recipe opens the detail
// screen. The last reply that parsed is kept in the disk cache ("random_cookbook_cache", one day) and
// shown first on the next visit. The cover is up (list over the screen, the phone's navigation bar hidden;
// the tablet keeps its bar) or down (only its 34-point handle strip shows at the bottom); its handle
// can be dragged or tapped. On the
// desktop, which cannot be shaken, the "摇一摇" button on the pictures' seam (or the shake key,
// kit::DesktopKeys) shakes the device.
//
// Everything runs on the main thread except reading the cached batch, which is read and parsed on a
// worker and handed to the main thread whole.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/HttpRequest.h"
#include "kit/NetworkQueue.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "model/CookbookDetail.h"

class XmlElement;

class ShakeViewController : public kit::ViewController, public kit::TableViewDataSource, public kit::TableViewDelegate {
 public:
  static constexpr const char* kServicePath = "API/vanu_cookbook/get_a_random_cookbook.php?l=7";
  static constexpr const char* kCacheKey = "random_cookbook_cache";
  static constexpr const char* kSoundEnableKey = "sound_enable";
  static constexpr const char* kMoreText = "摇一摇，换一批!";
  static constexpr const char* kShakeButtonTitle = "摇一摇";
  static constexpr const char* kEmptyText = "暂无记录, 不妨摇摇试试吧!";
  static constexpr const char* kNetworkErrorText = "网络错误,请重试!";
  static constexpr const char* kParseErrorText = "数据解析错误!";
  static constexpr int kLineTag = 1000;
  static constexpr double kHandleHeight = 34;
  static constexpr double kPullDownToClose = -90;
  enum CoverMode : int { kCoverByPosition = 0, kCoverUp = 1, kCoverDown = 2 };

  explicit ShakeViewController(std::string nibName = "ShakeViewController");
  ~ShakeViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(kit::Orientation o) override;
  bool shouldAutorotate() override { return false; }
  bool canBecomeFirstResponder() const override { return true; }

  void addCoverView();
  void loadCache();
  void coverMoveAnimation(int mode);
  void resetCoverButton();
  void goBack();
  void enableSoundOrNot();
  void startShake();
  void addAnimations();
  void hidden2Lines() { set2LinesHidden(true); }
  void show2lines() { set2LinesHidden(false); }
  void set2LinesHidden(bool hidden);

  // A shake: the cover goes down at once, the halves part after 0.2 s, the request goes after 1.2 s.
  void motionBegan(kit::Motion motion) override;
  // Dragging and tapping the cover's handle (the arrow passes its touches here).
  void touchesBegan(const kit::Touch& touch) override;
  void touchesMoved(const kit::Touch& touch) override;
  void touchesEnded(const kit::Touch& touch) override;
  // A drag of the handle ends here (a drag is never a tap): the cover settles by where it was left.
  void touchesCancelled(const kit::Touch& touch) override;

  // Cancels the running requests, then asks for a new batch.
  void setRandomRequestUrl();
  void setRandomRequestUrl(const std::string& url);
  void requestFinished(kit::HttpRequest& request);
  void requestFailed(kit::HttpRequest& request);

  // The reply: 0 with the good recipes appended, -1 for text that is not XML or a result other than
  // "0000". A recipe without id, brief, middle picture or name is left out.
  static int parseXml(std::string_view data, std::vector<CookbookDetail>& tmpArray);
  static int parseXmlElement(const XmlElement* element, CookbookDetail* cookbook);

  // Table.
  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath ip) override;
  double heightForRow(kit::TableView&, kit::IndexPath ip) override;
  void didSelectRow(kit::TableView& table, kit::IndexPath ip) override;
  void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

  const std::vector<CookbookDetail>& cookbookArray() const { return cookbookArray_; }
  kit::ImageView& imageViewUp() { return *imageViewUp_; }
  kit::ImageView& imageViewDown() { return *imageViewDown_; }
  kit::Button& shakeButton() { return *shakeButton_; }
  kit::View* coverView() const { return coverView_.get(); }
  kit::Button* arrow() const { return arrow_.get(); }
  kit::TableView* cookbookList() const { return cookbookList_.get(); }
  kit::Button* soundButton();
  unsigned soundID() const { return soundID_; }
  std::size_t runningRequests() const { return queue_ ? queue_->requestsCount() : 0; }

 private:
  static bool soundEnabled();
  void playSoundIfEnabled();
  void takeBatch(std::vector<CookbookDetail> batch);
  void showOverlayError(const std::string& text);
  double viewHeight();
  // Whether a tap on the arrow (no drag) lowers the cover rather than raising it.
  bool tapLowersCover();

  std::shared_ptr<kit::ImageView> imageViewUp_, imageViewDown_;
  std::shared_ptr<kit::Label> label_;
  std::shared_ptr<kit::Button> shakeButton_;
  std::shared_ptr<kit::View> backView_;
  std::shared_ptr<kit::View> column_;
  std::shared_ptr<kit::View> coverView_;
  std::shared_ptr<kit::Button> arrow_;
  std::shared_ptr<kit::TableView> cookbookList_;
  unsigned soundID_ = 0;
  std::unique_ptr<kit::NetworkQueue> queue_;
  std::vector<CookbookDetail> cookbookArray_;
  bool replyTaken_ = false;  // a reply came: the cached batch no longer applies

  // The handle drag in progress.
  bool touchBeganOnArrow_ = false;
  double touchStartY_ = 0;
  int touchMoved_ = -1;  // 0 not moved, 1 moved, -1 the touch did not begin on the arrow
};
