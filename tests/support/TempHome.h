#pragma once
// A fresh, empty LUMORA_HOME for one test, and the fixture that most kit-using tests derive from.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// Points LUMORA_HOME at a new temporary folder for its lifetime and gives every kit singleton that
// reads the home a clean start: settings overrides cleared (network "wifi", keychain "file"),
// lumora.conf re-read, user defaults reloaded. Removes the folder afterwards.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Simulates a restart: drops in-memory user defaults and reads them from disk again.
  void restart();

 private:
  std::filesystem::path path_;
  std::optional<std::string> previousHome_;
};

// Makes sure an event loop exists (a core application unless a GUI one was made first) and gives
// each test its own home.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempHome& home() { return *home_; }

 private:
  std::optional<TempHome> home_;
};

}  // namespace testsupport
