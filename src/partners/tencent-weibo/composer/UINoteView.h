#pragma once
// The composers' transient note: a dark 160 x 160 square with a picture and a short text, shown
// and faded out over three seconds.

#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class UINoteView : public kit::View {
 public:
  static constexpr double kSide = 160;

  explicit UINoteView(const kit::Rect& frame = {0, 0, kSide, kSide});

  // Sets and lays out the text; returns its size, or a zero size (text untouched) for empty text.
  kit::Size setNoteText(const std::string& text);
  // Shows the note and fades it out; hidden again at the end of the fade.
  void showNoteView();
  void hidenView();

  const kit::Label& label() const { return *label_; }

 private:
  std::shared_ptr<kit::View> backdrop_;
  std::shared_ptr<kit::ImageView> picture_;
  std::shared_ptr<kit::Label> label_;
};
