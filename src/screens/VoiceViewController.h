#pragma once
// The voice search screen: the shared recognition dialog listens as soon as the screen loads, and
// a cloud of spoken-keyword suggestions from the keyword store lies under it. Recognised phrases
// open the result list (VoiceResultViewController); a suggestion opens the keyword results and
// enters the search history. On the tablet the screen is the search screen's 540 x 540 panel: the
// dialog waits for the speak button, phrases are listed in a panel of their own (VoiceTabletPanel),
// and a chosen phrase or suggestion is posted as "getVoiceResult" for the search screen. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"
#include "screens/VoiceTabletPanel.h"
#include "speech/frontend/dialog/VoiceRecognizeControl.h"
#include "store/ShopRecordDao.h"

class VoiceViewController : public kit::ViewController, public VoiceRecognizeControlDelegate {
 public:
  static constexpr const char* kNibName = "VoiceViewController";
  static constexpr int kMaxSuggestions = 20;
  static constexpr int kMaxSuggestionsTablet = 15;

  explicit VoiceViewController(std::string nibName = kNibName);
  ~VoiceViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void goBack();
  void start();
  void hotKeywordAction(int index);
  void cookSearchByKeyword(const std::string& keyword);

  void onResult(VoiceRecognizeControl&, const RecognitionResultList& result) override;
  void onRecognizeEnd(VoiceRecognizeControl&, int error) override;

  const std::vector<std::string>& hotKeywords() const { return hotKeywords_; }
  kit::Button& speakButton() { return *button_; }
  // Tablet: the phrase panel (shown while it has a superview); null on the phone.
  VoiceTabletPanel* resultPanel() { return resultPanel_.get(); }
  void speakMoreTime();
  void cancelToSpeak();
  // The listening dialog ("请说出内容") is on screen: the back key closes it as its 取消 does, and
  // goes no further (the phone's screen names it; the tablet's panel asks here first).
  bool dialogShown() const;
  void cancelDialog();
  // Picks up to `count` distinct words in the order first drawn (20 draws; for tests).
  static std::vector<std::string> pickSuggestions(const std::vector<std::string>& words, int draws,
                                                  const std::function<unsigned()>& random);
  // Lines up the suggestion buttons (phone constants), centring each line.
  static void layoutSuggestions(std::vector<std::shared_ptr<kit::Button>>& buttons);

 private:
  void addHotkeywordsToView();
  void initShopRecordDao();
  // The tablet panel's halo, face and title bar, under the speak button.
  void addTabletFrames();
  void buildTabletPanel();

  std::shared_ptr<kit::Button> button_;
  std::shared_ptr<VoiceRecognizeControl> recognize_;
  std::vector<std::string> hotKeywords_;
  std::unique_ptr<ShopRecordDao> shopRecord_;
  std::shared_ptr<VoiceTabletPanel> resultPanel_;
};

// Records a keyword in the search history (today's date) and opens its results.
void openVoiceKeyword(kit::ViewController& from, ShopRecordDao* history, const std::string& keyword);
