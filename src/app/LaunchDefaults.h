#pragma once
// The user-defaults keys the app writes at every launch when they have no value. Values already
// there, whatever the user or the app changed them to, are never overwritten.
//
// "vanu_psw" only ever holds its empty default: the password as typed lives in the keychain.

#include <string>
#include <vector>

#include "kit/UserDefaults.h"
#include "kit/Value.h"

namespace app {

struct DefaultSetting {
  std::string key;
  kit::Value value;
};

const std::vector<DefaultSetting>& launchDefaults();
// Writes each missing key of launchDefaults() (initializeUserDefaults).
void initializeUserDefaults(kit::UserDefaults& defaults);

}  // namespace app
