#include "kit/ui/Keys.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BackKeyBurst.h"
#include "kit/ui/GoingBack.h"
#include "kit/ui/Internal.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/PressHold.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Window.h"

namespace kit::keys {
namespace {

// The alert or action sheet in front, if one is up. A wait notice (an alert with no button) offers
// no choice: the keys go on past it.
View* choiceInFront() {
  const auto& shown = ui::overlayWindow().subviews();
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    View* v = it->get();
    if (v->isHidden()) continue;
    if (auto* alert = dynamic_cast<AlertView*>(v); alert && !alert->isWaitNotice()) return v;
    if (dynamic_cast<ActionSheet*>(v)) return v;
  }
  return nullptr;
}

// The key whose press last answered a choice: its own repeats go nowhere, not into the field the
// answer uncovered.
std::optional<Key> gAnsweredBy;

// The choice that came in front last, and when: a key pressed within the double-click interval of
// it was aimed at what lay there before (a second Return in a field whose first one brought the
// alert), so it answers nothing.
struct ChoiceInView {
  const View* choice = nullptr;
  LifeToken alive;
  Clock::TimePoint since;
} gChoiceInView;

bool seenLongEnough(const View& choice, Clock::TimePoint pressedAt) {
  if (gChoiceInView.choice != &choice || !gChoiceInView.alive.alive()) return true;
  return pressedAt >= gChoiceInView.since + doubleClickInterval();
}

// Return, Enter and Space press an alert's default button; an action sheet has none.
bool chooseDefault(View& choice) {
  auto* alert = dynamic_cast<AlertView*>(&choice);
  if (!alert || alert->defaultButtonIndex() < 0) return false;
  alert->dismissWithClickedButtonIndex(alert->defaultButtonIndex());
  return true;
}

void cancelChoice(View& choice) {
  if (auto* alert = dynamic_cast<AlertView*>(&choice)) {
    if (alert->cancelButtonIndex() >= 0) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
  } else if (auto* sheet = dynamic_cast<ActionSheet*>(&choice)) {
    if (sheet->cancelButtonIndex() >= 0) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex());
  }
}

// Whether something the user sees lies over `field`: a window of its own made key over the field's
// (a log-in page's), or a view laid on the field's window above the field's own layer and over the
// field (a page, a panel, a cover, a presented screen, a popover). What covers the window takes the
// keyboard: the field beneath gets no key until the cover has gone.
bool covered(const View& field) {
  Window* own = field.window();
  if (!own) return true;
  if (Window* key = Window::keyWindow(); key && key != own && !key->isHidden()) return true;
  const View* layer = &field;
  while (layer->superview() && layer->superview() != own) layer = layer->superview();
  const Rect at = field.convertRectTo(field.bounds(), nullptr);
  const auto& layers = own->subviews();
  auto above = std::ranges::find_if(layers, [&](const auto& v) { return v.get() == layer; });
  if (above == layers.end()) return false;
  return std::any_of(std::next(above), layers.end(),
                     [&](const auto& v) { return !v->isHidden() && v->frame().intersects(at); });
}

TextInput* focusedInput() {
  auto* input = dynamic_cast<TextInput*>(Responder::firstResponder());
  const auto* view = dynamic_cast<const View*>(input);
  return view && covered(*view) ? nullptr : input;
}

bool shownOnScreen(const View& view) {
  for (const View* v = &view; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return view.window() != nullptr;
}

void collectFields(View& view, std::vector<TextField*>& out) {
  if (view.isHidden()) return;
  if (auto* field = dynamic_cast<TextField*>(&view); field && field->isEnabled()) out.push_back(field);
  for (auto& child : view.subviews()) collectFields(*child, out);
}

// Tab and Shift+Tab: the next (or previous) field of the form the focused field belongs to (what
// lies in the same layer of its window), in reading order, round from the last to the first.
void moveFocus(TextField& from, bool forward) {
  View* layer = &from;
  while (layer->superview() && layer->superview() != layer->window()) layer = layer->superview();
  if (layer == &from && from.window()) layer = from.window();  // a field laid straight on the window
  std::vector<TextField*> fields;
  collectFields(*layer, fields);
  std::erase_if(fields, [&](TextField* f) { return f != &from && !shownOnScreen(*f); });
  // Reading order: by line (fields whose tops are within a few points share one), then left to right.
  auto place = [](const TextField* f) { return f->convertRectTo(f->bounds(), nullptr); };
  std::stable_sort(fields.begin(), fields.end(), [&](TextField* a, TextField* b) {
    const Rect ra = place(a), rb = place(b);
    if (std::abs(ra.y() - rb.y()) > 4) return ra.y() < rb.y();
    return ra.x() < rb.x();
  });
  const auto at = std::ranges::find(fields, &from);
  if (fields.size() < 2 || at == fields.end()) return;
  const auto n = static_cast<std::ptrdiff_t>(fields.size());
  std::ptrdiff_t i = at - fields.begin();
  // A field whose delegate refuses the focus is passed over.
  for (std::ptrdiff_t step = 1; step < n; ++step) {
    TextField* next = fields[static_cast<std::size_t>(((i + (forward ? step : -step)) % n + n) % n)];
    if (next->focus()) return;
  }
}

}  // namespace

TextInput* inputTakingKeys() { return focusedInput(); }

void press(Key key, bool repeated) { press(key, repeated, kit::now()); }

void press(Key key, bool repeated, Clock::TimePoint pressedAt) {
  const bool backKey = key == Key::Escape || key == Key::Back;
  if (repeated && backKey) return;
  if (!repeated)
    gAnsweredBy.reset();
  else if (gAnsweredBy == key)
    return;
  if (View* choice = choiceInFront()) {
    // No field takes keys beneath a choice; a back key cancels it, Return and Space take its default,
    // once it has shown long enough to have been seen.
    if (backKey && backPressActs(key, pressedAt)) {
      cancelChoice(*choice);
    } else if ((key == Key::Return || key == Key::Space) && !repeated && seenLongEnough(*choice, pressedAt)) {
      auto keep = choice->shared_from_this();
      if (chooseDefault(*choice)) gAnsweredBy = key;
    }
    return;
  }
  if (TextInput* input = focusedInput()) {
    switch (key) {
      case Key::Backspace:
        input->deleteBackward();
        return;
      case Key::Return:
        // A single-line field's return is its action (a search, a send): a held key acts once, while
        // a text view's line breaks repeat as characters do.
        if (!repeated || !dynamic_cast<TextField*>(input)) input->insertText("\n");
        return;
      case Key::Space:
        input->insertText(" ");
        return;
      case Key::Left:
        input->moveCaret(-1);
        return;
      case Key::Right:
        input->moveCaret(1);
        return;
      case Key::Tab:
      case Key::BackTab:
        if (auto* field = dynamic_cast<TextField*>(input)) moveFocus(*field, key == Key::Tab);
        return;  // never typed into the field
      case Key::SelectAll:
        input->selectAll();
        return;
      case Key::Copy:
        if (const std::string text = input->selectedText(); !text.empty()) ui::setClipboardText(text);
        return;
      case Key::Cut:
        if (const std::string text = input->cutSelection(); !text.empty()) ui::setClipboardText(text);
        return;
      case Key::Paste:
        if (const std::string text = ui::clipboardText(); !text.empty()) input->insertText(text);
        return;
      case Key::Escape:
      case Key::Back:
        break;  // the field keeps its text; the screen goes back
    }
  }
  if ((key == Key::Left || key == Key::Right) && !repeated) {
    ui::turnPageOnTop(key == Key::Right ? 1 : -1);
    return;
  }
  // Backspace with no field to delete in does nothing: a key that deletes must never close what
  // holds the text it was meant for.
  if (!backKey || !backPressActs(key, pressedAt)) return;
  ui::goBackFromTop();
}

void type(const std::string& text) {
  if (text == "\t") return press(Key::Tab);  // a tab character is the Tab key, never text
  if (text == " ") return press(Key::Space);
  if (choiceInFront() || text.empty()) return;
  if (TextInput* input = focusedInput()) input->insertText(text);
}

void compose(const std::string& preedit) {
  if (choiceInFront()) return;
  if (TextInput* input = focusedInput()) input->setMarkedText(preedit);
}

}  // namespace kit::keys

namespace kit::ui {

void choiceCameIntoView(const View& choice) { keys::gChoiceInView = {&choice, choice.lifeGuard().token(), kit::now()}; }

}  // namespace kit::ui
