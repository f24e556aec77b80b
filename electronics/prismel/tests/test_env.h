#pragma once
// Fresh per-user folders for one test: the registry and the application data
// live in a temporary tree that is removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <filesystem>
#include <string>

class PrismelUserFolders : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/prismel_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // The data directory a new parameter object creates by default.
    std::string defaultDataDir() const { return root_ + "/data/Norvik/Application/"; }

    std::string root_;
};

// Switches the process to a comma-decimal numeric locale; false when none is installed.
inline bool UseCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) return true;
    return false;
}
