#pragma once
// What the user typed on a screen and has not sent outlives the screen, whichever way it was left
// (Escape, the mouse's back button, its ×, a tap beside its popover): a field that holds such text
// names a draft (TextField::keepDraftAs, TextView::keepDraftAs), takes the draft kept under that name
// when the screen makes it again, and keeps each change the user makes to its text as it is made. So
// no way out needs a question before it, and none can lose what was typed: the next opening of the
// screen shows it, until the screen says it went out (forget: sent, signed in) or the user empties
// the field. Hidden text (a password) is never kept: a secure field keeps no draft, and a field turned
// secure drops its own. Drafts live in the process's memory only; nothing of them reaches a disk.
// Main thread only.

#include <optional>
#include <string>

namespace kit::drafts {

// The text kept under `name`, if any.
std::optional<std::string> kept(const std::string& name);
// Keeps `text` under `name`; an empty text forgets it.
void keep(const std::string& name, std::string text);
// The text of `name` went out (or is no longer wanted): the next opening starts afresh.
void forget(const std::string& name);
// Every draft gone, as in a new process (the tests' fresh launches).
void forgetAll();

}  // namespace kit::drafts
