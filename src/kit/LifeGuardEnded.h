#pragma once
// The one listener of every LifeGuard's end, for the kit's own use: the HTTP side sets it, so that
// a request whose owner is gone is dropped at once by the network thread, which otherwise sleeps
// until its sockets move or a time-out is due.

namespace kit {

// Runs `onEnded` as each guard ends, on that guard's thread. Set once.
void setOnGuardEnded(void (*onEnded)());

}  // namespace kit
