// kit::modules::entryPoint: a module is found where the build tree made it, a module of another
// interface version or none at all is an error that says which.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/qt/AudioModule.h"
#include "kit/qt/Modules.h"

namespace {

std::string builtAudioModule() {
  const char* build = std::getenv("LUMORA_BUILD_DIR");
  return build ? std::string(build) + "/src/kit/" + kit::audiomodule::kModuleFileName : std::string();
}

TEST(ModulesTest, FindsTheBuildTreesModuleAndRefusesAnotherVersion) {
  ASSERT_FALSE(builtAudioModule().empty()) << "LUMORA_BUILD_DIR is not set";
  auto entry = kit::modules::entryPoint(kit::audiomodule::kModuleFileName, builtAudioModule(),
                                        kit::audiomodule::kEntryPointName);
  ASSERT_TRUE(entry.has_value()) << entry.error().message;
  EXPECT_NE(*entry, nullptr);

  auto older = kit::modules::entryPoint(kit::audiomodule::kModuleFileName, builtAudioModule(), "lumora_audio_v0");
  ASSERT_FALSE(older.has_value());
  EXPECT_EQ(older.error().code, kit::ErrorCode::Unsupported);
  EXPECT_NE(older.error().message.find("another version"), std::string::npos) << older.error().message;
}

TEST(ModulesTest, AMissingModuleSaysWhereItWasLookedFor) {
  auto entry = kit::modules::entryPoint("liblumora_nosuch.so", "/nonexistent/liblumora_nosuch.so", "entry_v1");
  ASSERT_FALSE(entry.has_value());
  EXPECT_EQ(entry.error().code, kit::ErrorCode::Unsupported);
  EXPECT_NE(entry.error().message.find("/nonexistent/liblumora_nosuch.so"), std::string::npos) << entry.error().message;
}

}  // namespace
