#pragma once
// Small avatar pictures for the partner stand-ins' sample friends: a 40 x 40 PNG of a head and
// shoulders on a coloured ground, the colour taken from the friend's id, so that each friend in a
// list looks different and the same friend looks the same everywhere.

#include <string>

namespace standins {

std::string avatarPng(const std::string& id);

}  // namespace standins
