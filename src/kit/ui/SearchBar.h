/*
 * Declares the search bar and the delegate interface it reports to. The bar privately acts as its
 * text field's delegate and repeats those events in its own terms, so clients deal with the bar
 * and not with the field's protocol. Text lives only in the field; the bar keeps no copy.
 */
#pragma once
// A search field in a bar: a text field with a search mark, placeholder, optional cancel button,
// and the search-bar delegate calls.

#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/TextField.h"

namespace kit {

class SearchBar;

class SearchBarDelegate {
 public:
  virtual ~SearchBarDelegate() = default;
  // The defaults of both "should" calls match what the bar does with no delegate: editing is
  // allowed.
  virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
  virtual void searchBarTextDidBeginEditing(SearchBar&) {}
  virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
  virtual void searchBarTextDidEndEditing(SearchBar&) {}
  virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) {}
  virtual void searchBarSearchButtonClicked(SearchBar&) {}
  virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

class SearchBar : public View, private TextFieldDelegate {
 public:
  explicit SearchBar(const Rect& frame = {});

  Guarded<SearchBarDelegate> delegate() const { return delegate_; }
  void setDelegate(Guarded<SearchBarDelegate> d) { delegate_ = d; }
  std::string text() const { return field_->text(); }
  void setText(const std::string& text) { field_->setText(text); }
  void setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }
  void setShowsCancelButton(bool on);
  // Removes the bar's own background so what lies behind shows through.
  void setBackgroundHidden(bool hidden) {
    backgroundHidden_ = hidden;
    setNeedsDisplay();
  }
  // Giving this field another delegate would cut the bar's delegate off from the editing and
  // search-key calls; text changes come by a separate action.
  TextField& textField() { return *field_; }

  bool becomeFirstResponderOfField() { return field_->becomeFirstResponder(); }
  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& dirty) override;

 private:
  bool textFieldShouldBeginEditing(TextField&) override;
  void textFieldDidBeginEditing(TextField&) override;
  bool textFieldShouldEndEditing(TextField&) override;
  void textFieldDidEndEditing(TextField&) override;
  bool textFieldShouldReturn(TextField&) override;

  Guarded<SearchBarDelegate> delegate_;
  // Made in the constructor and not replaced afterwards, which is why the accessors use it
  // unchecked.
  std::shared_ptr<TextField> field_;
  // Null while no cancel button is shown; layout reads this to decide the field's width.
  std::shared_ptr<Button> cancel_;
  bool backgroundHidden_ = false;
};

}  // namespace kit
