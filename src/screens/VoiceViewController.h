#pragma once
// The voice search screen: the shared recognition dialog listens as soon as the screen loads, and
// a cloud of spoken-keyword suggestions from the keyword store lies under it. Recognised phrases
// open the result list (VoiceResultViewController); a suggestion opens the keyword results and
// enters the search history. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"
#include "speech/frontend/dialog/VoiceRecognizeControl.h"
#include "store/ShopRecordDao.h"

class VoiceViewController : public kit::ViewController, public VoiceRecognizeControlDelegate {
 public:
  static constexpr const char* kNibName = "VoiceViewController";
  static constexpr int kMaxSuggestions = 20;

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
  // Picks up to `count` distinct words in the order first drawn (20 draws; for tests).
  static std::vector<std::string> pickSuggestions(const std::vector<std::string>& words, int draws,
                                                  const std::function<unsigned()>& random);
  // Lines up the suggestion buttons (phone constants), centring each line.
  static void layoutSuggestions(std::vector<std::shared_ptr<kit::Button>>& buttons);

 private:
  void addHotkeywordsToView();
  void initShopRecordDao();

  std::shared_ptr<kit::Button> button_;
  std::shared_ptr<VoiceRecognizeControl> recognize_;
  std::vector<std::string> hotKeywords_;
  std::unique_ptr<ShopRecordDao> shopRecord_;
};

// Records a keyword in the search history (today's date) and opens its results.
void openVoiceKeyword(kit::ViewController& from, ShopRecordDao* history, const std::string& keyword);
