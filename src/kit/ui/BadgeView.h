#pragma once
// A count badge: the text in a rounded pill of the inset colour with an optional frame, sized to
// its text and scaled as a whole. Not touchable unless told.

#include <string>

#include "kit/ui/View.h"

namespace kit {

class BadgeView : public View {
 public:
  static constexpr double kHeight = 25;  // at scale 1

  BadgeView(std::string text, const Color& textColor, const Color& insetColor, bool framed, const Color& frameColor,
            double scale, bool shining);

  // Changes the text and resizes to fit it (the origin stays).
  void setBadgeText(std::string text);
  const std::string& badgeText() const { return text_; }
  double scale() const { return scale_; }
  // The size the text needs at the badge's scale.
  Size fittingSize() const;

  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 private:
  std::string text_;
  Color textColor_, insetColor_, frameColor_;
  bool framed_;
  double scale_;
  bool shining_;
};

}  // namespace kit
