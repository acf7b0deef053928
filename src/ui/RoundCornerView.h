#pragma once
// A white panel with corners rounded by 4 points, drawn over the area it is asked to redraw (the
// registration form's rows lie on it).

#include "kit/ui/View.h"

class RoundCornerView : public kit::View {
 public:
  static constexpr double kCornerRadius = 4.0;

  using kit::View::View;

  // The outline of the panel for `rect`: four corner arcs joined through the edges' midpoints.
  static kit::Path outline(const kit::Rect& rect);
  void draw(kit::Painter& painter, const kit::Rect& dirty) override;
};
