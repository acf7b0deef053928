#pragma once
// A modal alert: title, message, a cancel button and other buttons, a tag and a delegate. Shown
// above everything (dimming the screen) until a button is pressed. Tests answer alerts ahead of
// time with queueAnswer(), and read what was shown from shownLog().
//
// An alert with no button at all is a wait notice ("正在注册账号 请稍后..."): it holds nobody. It
// takes no touch and no key, so the screen under it can still be left (its 返回, Escape, the back
// key), and the screen that showed it dismisses it when it goes or its wait ends.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/ui/View.h"

namespace kit {

class AlertView;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButton(AlertView&, int /*buttonIndex*/) {}
  virtual void alertViewWillDismiss(AlertView&, int /*buttonIndex*/) {}
  virtual void alertViewDidDismiss(AlertView&, int /*buttonIndex*/) {}
};

class AlertView : public View {
 public:
  // An empty `cancel` means no cancel button. Button indexes: the cancel button is 0 when present,
  // the other buttons follow in order.
  AlertView(std::string title, std::string message, Guarded<AlertViewDelegate> delegate, std::string cancel,
            std::vector<std::string> others = {});
  ~AlertView() override;

  // Makes an alert ready to show (the usual way to create one).
  static std::shared_ptr<AlertView> make(std::string title, std::string message, Guarded<AlertViewDelegate> delegate,
                                         std::string cancel, std::vector<std::string> others = {});

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  void setMessage(std::string m) {
    message_ = std::move(m);
    setNeedsLayout();
  }
  int cancelButtonIndex() const { return cancelIndex_; }
  // The button Return, Enter and Space press: the one drawn in bold (the cancel button), else the
  // only button; -1 when there is no such button.
  int defaultButtonIndex() const {
    if (cancelIndex_ >= 0) return cancelIndex_;
    return buttons_.size() == 1 ? 0 : -1;
  }
  int firstOtherButtonIndex() const;
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string buttonTitle(int index) const;
  int addButton(std::string title);
  Guarded<AlertViewDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<AlertViewDelegate> d) { delegate_ = d; }
  // The one listener alternative to the delegate: runs after the delegate's clicked call.
  std::function<void(AlertView&, int)> onClick;

  void show();
  bool isVisible() const { return visible_; }
  // No button: a wait notice, which lets touches and keys through to what lies under it.
  bool isWaitNotice() const { return buttons_.empty(); }
  // Presses a button (a tap on it does the same): delegate calls, then the alert goes.
  void dismissWithClickedButtonIndex(int index, bool animated = true);

  // Tests: the next alerts shown are answered with these button indexes, in order, on the next turn
  // of the run loop after show().
  static void queueAnswer(int buttonIndex);
  static void clearAnswers();
  struct Record {
    std::string title, message;
    std::vector<std::string> buttons;
    int tag = 0;
  };
  static const std::vector<Record>& shownLog();
  static void clearShownLog();
  // Alerts on screen now, oldest first.
  static std::vector<AlertView*> visibleAlerts();

  void layoutSubviews() override;
  View* hitTest(Point p) override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  void buildButtons();
  double boxHeight() const;

  std::string title_, message_;
  Guarded<AlertViewDelegate> delegate_;
  std::vector<std::string> buttons_;
  int cancelIndex_ = -1;
  bool visible_ = false;
  Rect box_;
};

}  // namespace kit
