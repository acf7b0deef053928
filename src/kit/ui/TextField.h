#pragma once
// One-line text entry: typed text and input-method text (with its marked, not yet committed part),
// caret, placeholder, clear button, return key, and the delegate calls around editing. Becoming
// first responder brings up the keyboard (see Keyboard).

#include <cstddef>
#include <string>

#include "kit/Guarded.h"
#include "kit/ui/Control.h"
#include "kit/ui/Font.h"

namespace kit {

class TextField;

// A range of characters (Unicode code points) of the text.
struct TextRange {
  std::size_t location = 0;
  std::size_t length = 0;
};

class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
  virtual void textFieldDidBeginEditing(TextField&) {}
  virtual bool textFieldShouldEndEditing(TextField&) { return true; }
  virtual void textFieldDidEndEditing(TextField&) {}
  virtual bool shouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/) { return true; }
  virtual bool textFieldShouldClear(TextField&) { return true; }
  virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType {
  Default,
  AsciiCapable,
  NumbersAndPunctuation,
  Url,
  NumberPad,
  PhonePad,
  NamePhonePad,
  EmailAddress
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };

// Anything that takes typed text from the keyboard: the window routes keys to the first responder.
class TextInput {
 public:
  virtual ~TextInput() = default;
  virtual void insertText(const std::string& text) = 0;  // a typed or committed string ("\n" = return)
  virtual void deleteBackward() = 0;
  virtual void setMarkedText(const std::string& preedit) = 0;  // input-method text still being composed
  virtual void moveCaret(int delta) = 0;                       // left/right arrow keys
  virtual Rect caretRect() const = 0;                          // in window coordinates
  // The desktop's editing keys; an input without a selection ignores them.
  virtual void selectAll() {}
  // What Copy takes: the selected text ("" for none, and always for hidden text such as a password).
  virtual std::string selectedText() const { return {}; }
  // Cut: removes the selected text and returns it, for the clipboard; "" when nothing was removed
  // (no selection, hidden text, or a change the input refused).
  virtual std::string cutSelection() { return {}; }
};

class TextField : public Control, public TextInput {
 public:
  explicit TextField(const Rect& frame = {});
  ~TextField() override;

  Guarded<TextFieldDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<TextFieldDelegate> d) { delegate_ = d; }

  const std::string& text() const { return text_; }
  void setText(std::string text);  // no delegate call, no event (a program's change)
  const std::string& markedText() const { return marked_; }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string p);
  Font font() const { return font_; }
  void setFont(const Font& f);
  void setTextColor(const Color& c);
  void setTextAlignment(TextAlignment a);
  void setBorderStyle(TextBorderStyle s);
  void setClearButtonMode(TextFieldViewMode m) {
    clearMode_ = m;
    setNeedsDisplay();
  }
  // A secure field shows stars, gives nothing to Copy or Cut and keeps no draft (turned secure, it
  // drops the one it kept).
  void setSecureTextEntry(bool on);
  bool isSecureTextEntry() const { return secure_; }
  // The text the user types here outlives the screen as the draft `name` (kit/ui/Drafts.h): the field
  // shows the draft kept under that name, if any, and keeps each change the user makes. Never for a
  // secure field.
  void keepDraftAs(std::string name);
  void setKeyboardType(KeyboardType k) { keyboard_ = k; }
  KeyboardType keyboardType() const { return keyboard_; }
  void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
  ReturnKeyType returnKeyType() const { return returnKey_; }
  void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
  bool isEditing() const { return editing_; }
  std::size_t caret() const { return caret_; }
  // Presses the clear button (as a tap on it does).
  void clear();
  // Takes the focus as a tap on the field does (the delegate may refuse); true when it has it.
  bool focus();
  // The selected characters (Ctrl+A selects them all, a double click a word, a triple click the
  // whole line; typing, pasting, cutting or deleting replaces them). A click places the caret.
  TextRange selection() const { return selection_; }

  bool canBecomeFirstResponder() const override { return isEnabled(); }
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

  void touchesEnded(const Touch& t) override;
  void draw(Painter& painter, const Rect& dirty) override;
  void describe(std::string& out) const override;

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;
  // Area of the text inside the bounds (past the border and the clear button).
  Rect textRect() const;

 private:
  bool replace(TextRange range, const std::string& replacement);
  // The user changed the text: the draft it keeps, if any, follows.
  void userChangedText();
  Rect clearButtonRect() const;
  bool showsClearButton() const;
  // The text as drawn (stars for secure text, the composing text at the caret) and the caret's byte
  // offset in it.
  std::string shownText(std::size_t* caretAt) const;
  // How far text longer than the field is shifted left so that the caret stays in view.
  double textScroll() const;
  // Where the shown text, `width` wide, starts (its alignment, or its scroll when it is longer
  // than the field).
  double textStartX(double width) const;
  // The caret place (in code points) nearest `x` in the text as shown.
  std::size_t locationAt(double x) const;
  // What `clicks` clicks at caret place `at` select.
  void selectByClicks(std::size_t at, int clicks);
  void drawShownText(Painter& painter, const Rect& textArea) const;

  Guarded<TextFieldDelegate> delegate_;
  std::string text_;
  std::string marked_;
  std::string placeholder_;
  std::string draft_;             // the name of the draft the text is kept as; empty for none
  Font font_ = Font::system(12);  // the platform's default for fields
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
  TextBorderStyle border_ = TextBorderStyle::None;
  TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
  bool secure_ = false;
  bool clearsOnBegin_ = false;
  bool editing_ = false;
  KeyboardType keyboard_ = KeyboardType::Default;
  ReturnKeyType returnKey_ = ReturnKeyType::Default;
  std::size_t caret_ = 0;  // in code points
  TextRange selection_;    // in code points; empty when nothing is selected
};

}  // namespace kit
