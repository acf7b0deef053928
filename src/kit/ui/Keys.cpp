#include "kit/ui/Keys.h"

#include <vector>

#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Overlay.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit::keys {
namespace {

// The alert or action sheet in front, if one is up.
View* choiceInFront() {
  const auto& shown = ui::overlayWindow().subviews();
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    View* v = it->get();
    if (!v->isHidden() && (dynamic_cast<AlertView*>(v) || dynamic_cast<ActionSheet*>(v))) return v;
  }
  return nullptr;
}

void cancelChoice(View& choice) {
  if (auto* alert = dynamic_cast<AlertView*>(&choice)) {
    if (alert->cancelButtonIndex() >= 0) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
  } else if (auto* sheet = dynamic_cast<ActionSheet*>(&choice)) {
    if (sheet->cancelButtonIndex() >= 0) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex());
  }
}

TextInput* focusedInput() { return dynamic_cast<TextInput*>(Responder::firstResponder()); }

// The screen the user sees: the topmost screen of the key window (a presented one over the root),
// down through the containers to the child on show.
ViewController* screenOnTop() {
  Window* w = Window::keyWindow();
  if (!w) return nullptr;
  ViewController* vc = nullptr;
  const auto& subviews = w->subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend() && !vc; ++it)
    if (!(*it)->isHidden()) vc = (*it)->viewController();
  while (vc) {
    ViewController* shown = nullptr;
    for (auto& child : vc->childViewControllers())
      if (child->isViewLoaded() && child->view().window() && !child->view().isHidden()) shown = child.get();
    if (!shown) break;
    vc = shown;
  }
  return vc;
}

struct BackKeyHandler {
  const ViewController* screen;
  LifeToken alive;
  std::function<void()> leave;
};

std::vector<BackKeyHandler>& backKeyHandlers() {
  static auto* handlers = new std::vector<BackKeyHandler>();  // process lifetime, like the windows
  return *handlers;
}

void goBack() {
  auto& handlers = backKeyHandlers();
  std::erase_if(handlers, [](const BackKeyHandler& h) { return !h.alive.alive(); });
  for (ViewController* vc = screenOnTop(); vc; vc = vc->parentViewController()) {
    for (const BackKeyHandler& h : handlers) {
      if (h.screen != vc) continue;
      auto keep = vc->shared_from_this();
      auto leave = h.leave;  // leaving may add or drop handlers
      leave();
      return;
    }
  }
}

}  // namespace

void press(Key key) {
  if (View* choice = choiceInFront()) {
    if (key == Key::Escape || key == Key::Back) cancelChoice(*choice);
    return;
  }
  if (TextInput* input = focusedInput()) {
    switch (key) {
      case Key::Backspace: input->deleteBackward(); return;
      case Key::Return: input->insertText("\n"); return;
      case Key::Left: input->moveCaret(-1); return;
      case Key::Right: input->moveCaret(1); return;
      case Key::Escape:
      case Key::Back: break;  // the field keeps its text; the screen goes back
    }
  }
  if (key == Key::Escape || key == Key::Back || (key == Key::Backspace && !focusedInput())) goBack();
}

void type(const std::string& text) {
  if (choiceInFront() || text.empty()) return;
  if (TextInput* input = focusedInput()) input->insertText(text);
}

void onBackKey(const ViewController& screen, std::function<void()> leave) {
  backKeyHandlers().push_back({&screen, screen.lifeGuard().token(), std::move(leave)});
}

void compose(const std::string& preedit) {
  if (choiceInFront()) return;
  if (TextInput* input = focusedInput()) input->setMarkedText(preedit);
}

}  // namespace kit::keys
