#pragma once
// The ways the keychain file loses the tokens of bound accounts while staying the user's own
// (0600): bytes that are no JSON, JSON cut short, JSON without the tokens ({} or numbers in place of
// their text), and the file gone.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/Files.h"
#include "kit/Paths.h"
#include "support/DamagedFile.h"

namespace testsupport {

enum class KeychainFault { Garbage, CutShort, EmptyObject, Numbers, Gone };

inline constexpr KeychainFault kEveryKeychainFault[] = {KeychainFault::Garbage, KeychainFault::CutShort,
                                                        KeychainFault::EmptyObject, KeychainFault::Numbers,
                                                        KeychainFault::Gone};

inline const char* describe(KeychainFault fault) {
  switch (fault) {
    case KeychainFault::Garbage:
      return "garbage";
    case KeychainFault::CutShort:
      return "cut short";
    case KeychainFault::EmptyObject:
      return "{}";
    case KeychainFault::Numbers:
      return "numbers in place of text";
    case KeychainFault::Gone:
      return "gone";
  }
  return "";
}

// A test name's part ("CutShort").
inline std::string name(KeychainFault fault) {
  switch (fault) {
    case KeychainFault::Garbage:
      return "Garbage";
    case KeychainFault::CutShort:
      return "CutShort";
    case KeychainFault::EmptyObject:
      return "EmptyObject";
    case KeychainFault::Numbers:
      return "Numbers";
    case KeychainFault::Gone:
      return "Gone";
  }
  return "Unknown";
}

inline std::filesystem::path keychainFile() { return kit::Paths::preferences() / "keychain.json"; }

// Applies the fault to the keychain file the app wrote (it must hold secrets).
inline void breakKeychain(KeychainFault fault) {
  const auto file = keychainFile();
  const std::string whole = kit::files::readAll(file).value_or("");
  ASSERT_GT(whole.size(), 10u) << "no secrets to lose";
  switch (fault) {
    case KeychainFault::Garbage:
      ASSERT_TRUE(kit::files::writeAtomically(file, garbage(512)));
      break;
    case KeychainFault::CutShort:
      ASSERT_TRUE(kit::files::writeAtomically(file, whole.substr(0, whole.size() / 2)));
      break;
    case KeychainFault::EmptyObject:
      ASSERT_TRUE(kit::files::writeAtomically(file, "{}"));
      break;
    case KeychainFault::Numbers:
      ASSERT_TRUE(kit::files::writeAtomically(
          file, R"({"lumora.share_info.token\nsina": 12345, "lumora.share_info.token\nqq": 678,)"
                R"( "lumora.share_info.tokenSec\nqq": 9})"));
      break;
    case KeychainFault::Gone:
      ASSERT_TRUE(kit::files::remove(file));
      break;
  }
}

}  // namespace testsupport
