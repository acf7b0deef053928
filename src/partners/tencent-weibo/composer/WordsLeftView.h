#pragma once
// The composers' words-left counter: the number in gray 18-pt text at the view's top right.

#include <memory>
#include <string>

#include "kit/ui/Label.h"
#include "kit/ui/View.h"

class WordsLeftView : public kit::View {
 public:
  explicit WordsLeftView(const kit::Rect& frame = {});

  int wordsNum() const { return wordsNum_; }
  // Shows the number: 5 pt from the right edge at the full 140, 12 pt otherwise (negative too).
  void setWordsNum(int words);
  // The text's width in the counter's font, wrapped within 100 pt.
  static int getTextWidth(const std::string& text);

  const kit::Label& labelWord() const { return *labelWord_; }

 private:
  std::shared_ptr<kit::Label> labelWord_;
  int wordsNum_ = 0;
};
