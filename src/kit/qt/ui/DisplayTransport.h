#pragma once
// How the window's frames reach the X display. Called before the Qt GUI application is made.

namespace kit::ui {

// Frames go to the display over its socket, not through shared memory. With shared memory Qt must
// wait for the display to answer (a round trip) before it draws again over a region it sent, so a
// still screen whose clock turns woke three times a minute instead of once; for a window of this
// size the socket draws a frame as fast. A transport the user chose in the environment stands.
void chooseDisplayTransport();

}  // namespace kit::ui
