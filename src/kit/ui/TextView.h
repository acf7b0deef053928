#pragma once
// Multi-line text entry: typed and input-method text, a caret, wrapped lines, and the delegate
// calls around editing and after each change. Becoming first responder brings up the keyboard
// (see Keyboard). While editing, the lines scroll by whole lines to keep the caret's line in view;
// the content size and offset are kept for callers that scroll it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/Guarded.h"
#include "kit/ui/Font.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

namespace kit {

class TextView;

class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView&) { return true; }
  virtual void textViewDidBeginEditing(TextView&) {}
  virtual bool textViewShouldEndEditing(TextView&) { return true; }
  virtual void textViewDidEndEditing(TextView&) {}
  virtual void textViewDidChange(TextView&) {}
  // Asked before typing changes the text: `length` code points from `location` would become
  // `replacement` (a deletion has an empty replacement, an insertion a zero length).
  virtual bool textViewShouldChangeText(TextView&, std::size_t /*location*/, std::size_t /*length*/,
                                        const std::string& /*replacement*/) {
    return true;
  }
};

class TextView : public View, public TextInput {
 public:
  explicit TextView(const Rect& frame = {});
  ~TextView() override;

  Guarded<TextViewDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<TextViewDelegate> d) { delegate_ = d; }

  const std::string& text() const { return text_; }
  void setText(std::string text);  // no delegate call (a program's change)
  // The text the user types here outlives the screen as the draft `name` (kit/ui/Drafts.h): the view
  // shows the draft kept under that name, if any, and keeps the text as each change of the user's
  // leaves it (after the delegate's textViewDidChange, which may cut it).
  void keepDraftAs(std::string name);
  // The text's length in UTF-16 code units, as the platform counts it (an emoji counts 2).
  std::size_t utf16Length() const;
  // The caret, in code points from the start (becoming first responder puts it at the end, a click
  // where it lands).
  std::size_t selectedLocation() const { return caret_; }
  void setSelectedLocation(std::size_t location);
  // The selected characters (Ctrl+A selects them all, a double click a word, a triple click the line
  // between line feeds; typing, pasting, cutting or deleting replaces them).
  TextRange selection() const { return selection_; }
  // The box drawn around the text, in the superview's coordinates (around the view's frame): a
  // click anywhere in it is the text view's, on the place of the text nearest it.
  void setDrawnBox(const Rect& box) { drawnBox_ = box; }
  Font font() const { return font_; }
  void setFont(const Font& f);
  void setTextColor(const Color& c);
  bool isEditable() const { return editable_; }
  void setEditable(bool on) { editable_ = on; }
  bool isEditing() const { return editing_; }
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s) { contentSize_ = s; }
  Point contentOffset() const { return contentOffset_; }
  void setContentOffset(Point p) {
    contentOffset_ = p;
    setNeedsDisplay();
  }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool canResignFirstResponder() const override;

  // TextInput
  void insertText(const std::string& text) override;
  void deleteBackward() override;
  void setMarkedText(const std::string& preedit) override;
  void moveCaret(int delta) override;
  Rect caretRect() const override;
  void selectAll() override;
  std::string selectedText() const override;
  std::string cutSelection() override;

  bool pointInside(Point p) const override;
  void touchesEnded(const Touch& t) override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  struct Shown {
    std::string text;                 // the text with the composing text at the caret
    std::vector<std::size_t> starts;  // its wrapped lines' first bytes
    std::size_t caret, caretLine, firstLine;
  };
  Shown shownText() const;
  bool allowsChange(TextRange range, const std::string& replacement);
  void replace(TextRange range, const std::string& replacement);
  // The caret place (in code points) nearest `local` among the lines in view.
  std::size_t locationAt(Point local) const;
  // What `clicks` clicks at caret place `at` select.
  void selectByClicks(std::size_t at, int clicks);
  void drawSelection(Painter& painter, const Shown& shown, const Rect& textArea) const;

  Guarded<TextViewDelegate> delegate_;
  std::string text_;
  std::string marked_;
  std::string draft_;  // the name of the draft the text is kept as; empty for none
  Font font_ = Font::system(12);
  Color textColor_ = Color::black();
  bool editable_ = true;
  bool editing_ = false;
  std::size_t caret_ = 0;  // in code points
  TextRange selection_;    // in code points; empty when nothing is selected
  std::optional<Rect> drawnBox_;
  Size contentSize_;
  Point contentOffset_;
};

}  // namespace kit
