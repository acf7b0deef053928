/*
 * Points the process-wide LUMORA_HOME at a new directory before each test and undoes it
 * afterwards, so tests in one process cannot overlap.
 */
#pragma once
// A fresh temporary LUMORA_HOME for each test.

#include "kit/Files.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-core-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so pattern names the real directory only after
        // this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("LUMORA_HOME", home_.c_str(), 1);
        kit::Settings::setOverride("keychain.backend", "file");
        kit::UserDefaults::reloadStandard();
    }
    void TearDown() override
    {
        kit::Settings::clearOverrides();
        (void)kit::files::remove(home_);
        ::unsetenv("LUMORA_HOME");
        // Comes after unsetenv so that the reload no longer sees the removed directory as home.
        kit::UserDefaults::reloadStandard();
    }

    std::filesystem::path home_;
};
