/*
 * Guards one process-wide flag with a movable token: take() sets it, and giving back, destroying
 * or assigning over the token that holds the turn clears it.
 */
#include "share/VanuSignInTurn.h"

#include <utility>

#include "kit/ui/AlertView.h"

namespace share {
namespace {

bool turnTaken = false;  // main thread only

}  // namespace

std::optional<VanuSignInTurn> VanuSignInTurn::take() {
  if (turnTaken) return std::nullopt;
  turnTaken = true;
  VanuSignInTurn turn;
  turn.held_ = true;
  return turn;
}

void VanuSignInTurn::tellTaken() {
  kit::AlertView::make(kVanuSignInUnderWayTitle, kVanuSignInUnderWayMessage, nullptr, "确定")->show();
}

// Emptying the source matters in take(): its local token is destroyed after the move into the
// optional, and would otherwise free the turn just handed out.
VanuSignInTurn::VanuSignInTurn(VanuSignInTurn&& other) noexcept : held_(std::exchange(other.held_, false)) {}

VanuSignInTurn& VanuSignInTurn::operator=(VanuSignInTurn&& other) noexcept {
  if (this != &other) {
    giveBack();
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

VanuSignInTurn::~VanuSignInTurn() { giveBack(); }

void VanuSignInTurn::giveBack() {
  if (!std::exchange(held_, false)) return;
  turnTaken = false;
}

}  // namespace share
