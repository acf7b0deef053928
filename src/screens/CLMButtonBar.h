#pragma once
// A drawn bar of text tabs along its bottom edge: the selected tab filled red with a white title,
// the others on a tiled picture with grey titles. A touch on another tab selects it and tells the
// delegate.

#include <string>
#include <vector>

#include "kit/ui/Font.h"
#include "kit/ui/Guarded.h"
#include "kit/ui/View.h"

class CLMButtonBar;

class CLMButtonBarDelegate {
 public:
  virtual ~CLMButtonBarDelegate() = default;
  virtual void valueChange(CLMButtonBar& /*bar*/) {}
};

class CLMButtonBar : public kit::View {
 public:
  static constexpr double kTabHeight = 40;
  static constexpr double kTabInset = 10;

  explicit CLMButtonBar(const kit::Rect& frame = {});
  CLMButtonBar(std::vector<std::string> items, kit::Guarded<CLMButtonBarDelegate> delegate, const kit::Rect& frame);

  int selectedIndex() const { return selectedIndex_; }
  // Stores the index and redraws; the delegate is not told (only a touch tells it).
  void setSelectedIndex(int index);
  const std::vector<std::string>& btns() const { return btns_; }
  void setBtns(std::vector<std::string> titles);
  kit::Rect tabRect() const { return tabRect_; }
  void setTabRect(const kit::Rect& rect);
  const kit::Font& font() const { return font_; }
  void setFont(const kit::Font& font);
  kit::Guarded<CLMButtonBarDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Guarded<CLMButtonBarDelegate> delegate) { delegate_ = delegate; }

  // Tab i: tabRect width / n wide, 40 high along the bottom edge, from x = i * width + 10.
  kit::Rect rectForTab(int index) const;

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void touchesBegan(const kit::Touch& touch) override;
  void touchesMoved(const kit::Touch&) override {}
  void describe(std::string& out) const override;

 private:
  kit::Rect tabRect_;
  std::vector<std::string> btns_;
  int selectedIndex_ = 0;
  kit::Font font_ = kit::Font::system(16);
  kit::Guarded<CLMButtonBarDelegate> delegate_;
};
