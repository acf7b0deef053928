#pragma once
// The dialog's advert link line: one line picked at random from the link lines, drawn grey with its
// link part underlined; touching the link part opens the link. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/View.h"
#include "speech/frontend/adverts/AdvertiseData.h"

class RegulateAdversiteControl : public kit::View {
 public:
  static constexpr double kFontSize = 12;

  explicit RegulateAdversiteControl(const kit::Rect& frame);

  void setCommonTextColor(const kit::Color& c) {
    commonTextColor_ = c;
    setNeedsDisplay();
  }
  void setLinkTextColor(const kit::Color& c) {
    linkTextColor_ = c;
    setNeedsDisplay();
  }
  void setLinksArray(const std::vector<AdLinks>& links);
  void refresh();
  void randAdLinksFromArray();
  const std::optional<AdLinks>& currentAdLinks() const { return currentAdLinks_; }

  // One piece of the line as drawn: its text, rectangle, whether it is the link and how it breaks.
  struct Piece {
    std::string text;
    kit::Rect rect;
    bool link = false;
    bool truncated = false;
  };
  struct Layout {
    std::vector<Piece> pieces;
    kit::Rect linkRect;  // empty when no link part is drawn
    bool hasUnderline = false;
    kit::Point underlineFrom, underlineTo;
  };
  // Where each piece of `line` goes in a view `width` points wide.
  static Layout layoutLine(const AdLinks& line, double width);

  // Lays the current line out (as drawing does) and keeps where its link went.
  void updateLinkRect();
  const kit::Rect& linkRect() const { return linkRect_; }
  // Opens the current link when `p` (view coordinates) lies on the link part.
  bool touchAt(kit::Point p);

  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
  void touchesBegan(const kit::Touch& t) override;
  void describe(std::string& out) const override;

 private:
  kit::Color commonTextColor_ = kit::Color::rgb(158, 158, 158);
  kit::Color linkTextColor_ = kit::Color::rgb(158, 158, 158);
  std::vector<AdLinks> adLinksArray_;
  std::optional<AdLinks> currentAdLinks_;
  kit::Rect linkRect_;
};
