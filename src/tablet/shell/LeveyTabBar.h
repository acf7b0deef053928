#pragma once
// The tablet shell's bar: a 60-point strip of picture buttons over a background picture. A button's
// position in buttons() is its tag and its tab index. On the tablet the five buttons are 138 wide,
// starting at x = 167 so that they sit centred on the 1024-point landscape screen.

#include <memory>
#include <vector>

#include "kit/Guarded.h"
#include "kit/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

class LeveyTabBar;

// The pictures of one tab: "Default", "Highlighted" and "Seleted" (so spelled in the app's tables).
struct TabImageDic {
  kit::Image normal;
  kit::Image highlighted;
  kit::Image selected;
};

class LeveyTabBarDelegate {
 public:
  virtual ~LeveyTabBarDelegate() = default;
  virtual bool tabBarShouldSelectIndex(LeveyTabBar&, int /*index*/) { return true; }
  virtual void tabBarDidSelectIndex(LeveyTabBar&, int /*index*/) {}
};

class LeveyTabBar : public kit::View {
 public:
  static constexpr double kHeight = 60;
  static constexpr double kTabletButtonWidth = 138;
  static constexpr double kTabletFirstButtonX = 167;
  static constexpr double kFullWidth = 1024;

  LeveyTabBar(const kit::Rect& frame, const std::vector<TabImageDic>& imageArray);

  void setBackgroundImage(const kit::Image& image) { backgroundView_->setImage(image); }
  kit::ImageView& backgroundView() { return *backgroundView_; }
  const std::vector<std::shared_ptr<kit::Button>>& buttons() const { return buttons_; }
  void setDelegate(kit::Guarded<LeveyTabBarDelegate> delegate) { delegate_ = delegate; }
  kit::Guarded<LeveyTabBarDelegate> delegate() const { return delegate_; }

  void tabBarButtonClicked(kit::Control& sender);
  void selectTabAtIndex(int index);
  // Both ignore an index out of range; each spreads the buttons evenly over 1024 points after.
  void removeTabAtIndex(int index);
  void insertTabWithImageDic(const TabImageDic& dic, unsigned index);

 private:
  std::shared_ptr<kit::Button> makeButton(const TabImageDic& dic, int tag);
  void spreadButtons();

  std::shared_ptr<kit::ImageView> backgroundView_;
  std::vector<std::shared_ptr<kit::Button>> buttons_;
  kit::Guarded<LeveyTabBarDelegate> delegate_;
};
