/*
 * Shows a number in a label that is measured and placed anew on each change, keeping it aligned to
 * the right.
 */
#include "partners/tencent-weibo/composer/WordsLeftView.h"

#include "kit/ui/Font.h"
#include "partners/tencent-weibo/composer/TCWBWordCount.h"

namespace {
const kit::Font kCounterFont = kit::Font::system(18);
}

WordsLeftView::WordsLeftView(const kit::Rect& frame) : kit::View(frame) {
  labelWord_ = std::make_shared<kit::Label>();
  labelWord_->setFont(kCounterFont);
  labelWord_->setBackgroundColor(kit::Color::clear());
  addSubview(labelWord_);
  // Lays out the initial 0 against the frame just given.
  setWordsNum(wordsNum_);
}

int WordsLeftView::getTextWidth(const std::string& text) {
  return static_cast<int>(kit::measureText(text, kCounterFont, {100, 0}).width);
}

void WordsLeftView::setWordsNum(int words) {
  wordsNum_ = words;
  const std::string text = std::to_string(words);
  const double width = getTextWidth(text) + 12;
  const double rightMargin = words == tcwb::kWordLimit ? 5 : 12;
  labelWord_->setText(text);
  labelWord_->setTextColor(kit::Color::rgb(136, 136, 136));
  // In a 320 pt view, a 30 pt wide "140" gets width 42 and x = 320 - 5 - 42 = 273.
  labelWord_->setFrame({bounds().width() - rightMargin - width, 0, width, 17});
}
