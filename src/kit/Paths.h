#pragma once
// Where the app keeps its files.
//
// LUMORA_HOME set: everything under that one folder (Documents/, Library/Caches/,
// Library/Preferences/, tmp/), as tests and the demo use it. Otherwise the XDG base directories:
// Documents under $XDG_DATA_HOME/lumora, caches under $XDG_CACHE_HOME/lumora, preferences and
// lumora.conf under $XDG_CONFIG_HOME/lumora, logs under $XDG_STATE_HOME/lumora, tmp under
// $TMPDIR/lumora-<uid>. Each call reads the environment afresh. Folders are made on first use,
// the user's alone (0700).

#include <filesystem>

namespace kit::Paths {

std::filesystem::path home();  // LUMORA_HOME, or empty when unset
std::filesystem::path documents();
std::filesystem::path caches();
std::filesystem::path preferences();  // user defaults, keychain file
std::filesystem::path config();       // folder of lumora.conf (same as preferences under LUMORA_HOME)
std::filesystem::path logs();
std::filesystem::path tmp();

// The app package's resources folder: $LUMORA_RESOURCES when set, else a "resources" folder beside
// the running program or up to three levels above it (a build tree), else the installed data folder,
// else the source tree's resources/.
std::filesystem::path resources();
std::filesystem::path resource(const std::string& name);  // resources() / name

}  // namespace kit::Paths
