// kit::modules::entryPoint: a module is found where the build tree made it, a module of another
// interface version or none at all is an error that says which.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/HttpModule.h"
#include "kit/qt/AudioModule.h"
#include "kit/qt/Modules.h"

namespace {

std::string builtModule(const std::string& fileName) {
  const char* build = std::getenv("LUMORA_BUILD_DIR");
  return build ? std::string(build) + "/src/kit/" + fileName : std::string();
}

TEST(ModulesTest, FindsTheBuildTreesModulesAndRefusesAnotherVersion) {
  struct Module {
    const char* fileName;
    const char* entryName;
    const char* olderEntryName;
  };
  for (const Module& module : {Module{kit::audiomodule::kModuleFileName, kit::audiomodule::kEntryPointName, "lumora_audio_v0"},
                               Module{kit::httpmodule::kModuleFileName, kit::httpmodule::kEntryPointName, "lumora_http_v0"}}) {
    SCOPED_TRACE(module.fileName);
    const std::string built = builtModule(module.fileName);
    ASSERT_FALSE(built.empty()) << "LUMORA_BUILD_DIR is not set";
    auto entry = kit::modules::entryPoint(module.fileName, built, module.entryName);
    ASSERT_TRUE(entry.has_value()) << entry.error().message;
    EXPECT_NE(*entry, nullptr);

    auto older = kit::modules::entryPoint(module.fileName, built, module.olderEntryName);
    ASSERT_FALSE(older.has_value());
    EXPECT_EQ(older.error().code, kit::ErrorCode::Unsupported);
    EXPECT_NE(older.error().message.find("another version"), std::string::npos) << older.error().message;
  }
}

TEST(ModulesTest, AMissingModuleSaysWhereItWasLookedFor) {
  auto entry = kit::modules::entryPoint("liblumora_nosuch.so", "/nonexistent/liblumora_nosuch.so", "entry_v1");
  ASSERT_FALSE(entry.has_value());
  EXPECT_EQ(entry.error().code, kit::ErrorCode::Unsupported);
  EXPECT_NE(entry.error().message.find("/nonexistent/liblumora_nosuch.so"), std::string::npos) << entry.error().message;
}

}  // namespace
