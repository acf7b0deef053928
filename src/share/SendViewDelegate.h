#pragma once
// What the share screen (share/screens/SendViewController) tells the screen that opened it. It
// lives below the share screen so that the recipe screens, which may not see the share screen
// itself, can answer it too.

class SendViewDelegate {
 public:
  virtual ~SendViewDelegate() = default;
  // After the queue reported a successful send.
  virtual void sendViewDidSend(bool /*sent*/) {}
  // The tablet's close button: the popover's owner closes it.
  virtual void sendViewClose() {}
};
