#pragma once
// The tablet voice search's result panel (540 x 540): a bar titled "语音搜索", the recognised
// phrases in a table (tag 1000), and in the dock (tag 997) "再说一次" (tag 995) and "取消" (tag 996).
// Choosing a phrase posts "getVoiceResult" with it; the tablet search screen takes it from there.
// Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

class VoiceTabletPanel : public kit::View, public kit::TableViewDataSource, public kit::TableViewDelegate {
 public:
  static constexpr const char* kVoiceResultNotification = "getVoiceResult";
  static constexpr int kSpeakAgainTag = 995, kCancelTag = 996, kDockTag = 997, kTableTag = 1000;

  explicit VoiceTabletPanel(std::function<void()> speakAgain, std::function<void()> cancel);
  ~VoiceTabletPanel() override;

  // The 540 x 44 bar titled "语音搜索" (a title `titleHeight` high), which the voice screen's panel
  // wears too.
  static std::shared_ptr<kit::View> titleBar(double titleHeight);

  void setPhrases(std::vector<std::string> phrases);
  const std::vector<std::string>& phrases() const { return phrases_; }
  kit::TableView& tableView() { return *table_; }
  kit::Button& speakAgainButton() { return *speakAgain_; }
  kit::Button& cancelButton() { return *cancel_; }

  int numberOfRows(kit::TableView&, int section) override;
  std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath path) override;
  double heightForRow(kit::TableView&, kit::IndexPath) override { return 50; }
  void didSelectRow(kit::TableView&, kit::IndexPath path) override;

 private:
  void addBar();
  void addDock();

  std::shared_ptr<kit::TableView> table_;
  std::shared_ptr<kit::Button> speakAgain_, cancel_;
  std::function<void()> onSpeakAgain_, onCancel_;
  std::vector<std::string> phrases_;
  kit::LifeGuard life_;  // last: the buttons' actions end before the members they use
};
