#pragma once
// A choice of actions sliding up from the bottom: title, destructive button, other buttons and a
// cancel button; tag and delegate. On a tablet it is a panel in the middle of the screen without
// the cancel button, as the platform shows it there: a tap beside the panel cancels. Button indexes follow the platform: destructive first, then the
// others, then cancel. Tests answer sheets ahead of time with queueAnswer().

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/ui/View.h"

namespace kit {

class ActionSheet;
class BarButtonItem;

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButton(ActionSheet&, int /*buttonIndex*/) {}
  virtual void actionSheetWillDismiss(ActionSheet&, int /*buttonIndex*/) {}
  virtual void actionSheetDidDismiss(ActionSheet&, int /*buttonIndex*/) {}
  virtual void actionSheetCancel(ActionSheet&) {}
};

class ActionSheet : public View {
 public:
  ActionSheet(std::string title, Guarded<ActionSheetDelegate> delegate, std::string cancel, std::string destructive,
              std::vector<std::string> others = {});
  ~ActionSheet() override;
  static std::shared_ptr<ActionSheet> make(std::string title, Guarded<ActionSheetDelegate> delegate, std::string cancel,
                                           std::string destructive, std::vector<std::string> others = {});

  const std::string& title() const { return title_; }
  int cancelButtonIndex() const { return cancelIndex_; }
  int destructiveButtonIndex() const { return destructiveIndex_; }
  int firstOtherButtonIndex() const { return firstOther_; }
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string buttonTitle(int index) const;
  Guarded<ActionSheetDelegate> delegate() const { return delegate_; }
  std::function<void(ActionSheet&, int)> onClick;

  // All show the sheet over the whole screen (the anchor matters only for where a tablet points).
  void showInView(View* view);
  void showFromBarButtonItem(BarButtonItem* item, bool animated);
  void showFromToolbar(View* toolbar);
  bool isVisible() const { return visible_; }
  void dismissWithClickedButtonIndex(int index, bool animated = true);

  static void queueAnswer(int buttonIndex);
  static void clearAnswers();
  struct Record {
    std::string title;
    std::vector<std::string> buttons;
    int tag = 0;
  };
  static const std::vector<Record>& shownLog();
  static void clearShownLog();
  static std::vector<ActionSheet*> visibleSheets();

  void layoutSubviews() override;
  void touchesEnded(const Touch& touch) override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;
  // Where the buttons sit (the sheet itself covers the screen).
  Rect panelFrame() const { return panel_; }

 private:
  void present();
  std::string title_;
  Guarded<ActionSheetDelegate> delegate_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1, destructiveIndex_ = -1, firstOther_ = -1;
  bool visible_ = false;
  bool compact_ = false;  // the tablet's panel
  Rect panel_;
};

}  // namespace kit
