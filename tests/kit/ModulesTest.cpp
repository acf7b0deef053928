// kit::modules::entryPoint: a module is found where the build tree made it, a module of another
// interface version or none at all is an error that says which. kit::modules::LoadOnce: the first
// answer, a failure included, is every caller's, and it is logged once.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/modules/HttpModule.h"
#include "kit/modules/AudioModule.h"
#include "kit/modules/Modules.h"
#include "support/LogCapture.h"
#include "support/Spin.h"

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
  for (const Module& module :
       {Module{kit::audiomodule::kModuleFileName, kit::audiomodule::kEntryPointName, "lumora_audio_v0"},
        Module{kit::httpmodule::kModuleFileName, kit::httpmodule::kEntryPointName, "lumora_http_v0"}}) {
    SCOPED_TRACE(module.fileName);
    const std::string built = builtModule(module.fileName);
    ASSERT_FALSE(built.empty()) << "LUMORA_BUILD_DIR is not set";
    auto entry = kit::modules::entryPoint(module.fileName, built, module.entryName);
    ASSERT_TRUE(entry.has_value()) << entry.error().message;
    EXPECT_NE(entry->address, nullptr);
    EXPECT_EQ(entry->path, built);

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

std::atomic<int> gAudioStarts{0};

kit::audiomodule::Devices* countedAudioStart(void* entry) {
  ++gAudioStarts;
  return reinterpret_cast<kit::audiomodule::EntryPoint>(entry)();
}

std::atomic<int> gMissingStarts{0};

kit::audiomodule::Devices* missingStart(void*) {
  ++gMissingStarts;
  return nullptr;
}

// Callers racing for the first load all get its one answer; the module is started once and its
// load logged once, in the form every module's takes.
TEST(ModulesTest, LoadOnceStartsAModuleOnceForCallersOnEveryThread) {
  testsupport::LogCapture logged;
  const std::string built = builtModule(kit::audiomodule::kModuleFileName);
  kit::modules::LoadOnce<kit::audiomodule::Devices> module(
      {"audio", kit::audiomodule::kModuleFileName, built.c_str(), kit::audiomodule::kEntryPointName},
      countedAudioStart);
  EXPECT_FALSE(module.asked());
  std::vector<kit::audiomodule::Devices*> answers(4, nullptr);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < answers.size(); ++i)
    callers.emplace_back([&, i] { answers[i] = module.get().value_or(nullptr); });
  for (std::thread& caller : callers) caller.join();
  EXPECT_TRUE(module.asked());
  EXPECT_EQ(gAudioStarts.load(), 1);
  ASSERT_NE(answers[0], nullptr);
  for (kit::audiomodule::Devices* answer : answers) EXPECT_EQ(answer, answers[0]);
  ASSERT_TRUE(testsupport::spinUntil([&] { return logged.contains("module audio: loaded " + built); }))
      << logged.text();
}

// A module that cannot load fails every call with the same error, never tries again, and says so
// in the log once.
TEST(ModulesTest, LoadOnceKeepsAFailureAndLogsItOnce) {
  testsupport::LogCapture logged;
  kit::modules::LoadOnce<kit::audiomodule::Devices> module(
      {"nosuch", "liblumora_nosuch.so", "/nonexistent/liblumora_nosuch.so", "entry_v1"}, missingStart);
  for (int call = 0; call < 2; ++call) {
    const auto& answer = module.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, kit::ErrorCode::Unsupported);
    EXPECT_NE(answer.error().message.find("/nonexistent/liblumora_nosuch.so"), std::string::npos);
  }
  EXPECT_EQ(gMissingStarts.load(), 0);
  ASSERT_TRUE(testsupport::spinUntil([&] {
    return logged.contains("module nosuch: cannot load: no liblumora_nosuch.so");
  })) << logged.text();
  const std::string text = logged.text();
  EXPECT_EQ(text.find("module nosuch:"), text.rfind("module nosuch:")) << text;
}

}  // namespace
