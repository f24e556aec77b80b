/*
 * Tests GetStationFolder, which finds the station root from STATION_HOME, then from
 * XDG_DATA_HOME/station, then from HOME/.local/share/station. Each test points these variables
 * into a fresh temporary folder. The tests check that folders are made only when create is set,
 * that Temp is made owner-only, and that a symlink or a plain file at the Temp path is refused.
 */
#include "platform/win/app_data.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class StationFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place with a unique name and creates the folder.
        char tmpl[] = "/tmp/station_folders_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        ::unsetenv("STATION_HOME");
        ::setenv("XDG_DATA_HOME", (base_ + "/data").c_str(), 1);
        ::setenv("HOME", (base_ + "/home").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(base_); }

    // On failure the result reads "refused", so an unexpected output value can be told apart from
    // a refusal.
    static std::string folder(win::StationFolder which, bool create) {
        std::string out = "untouched";
        return win::GetStationFolder(which, create, &out) ? out : "refused";
    }

    std::string base_;
};

TEST_F(StationFolders, RootFollowsStationHomeThenXdgDataThenHome) {
    EXPECT_EQ(folder(win::StationFolder::Root, false), base_ + "/data/station");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(folder(win::StationFolder::Root, false), base_ + "/home/.local/share/station");
    ::setenv("STATION_HOME", (base_ + "/root//").c_str(), 1);
    // Trailing slashes in STATION_HOME are dropped from the result.
    EXPECT_EQ(folder(win::StationFolder::Root, false), base_ + "/root");
    EXPECT_FALSE(fs::exists(base_ + "/root")) << "nothing is made without create";
    // With create set, Program is made, parents included, as "tessary" under the root.
    EXPECT_EQ(folder(win::StationFolder::Program, true), base_ + "/root/tessary");
    EXPECT_TRUE(fs::is_directory(base_ + "/root/tessary"));
}

TEST_F(StationFolders, TempIsMadePrivateAndALinkOrAFileInItsPlaceIsRefused) {
    ::setenv("STATION_HOME", (base_ + "/root").c_str(), 1);
    EXPECT_EQ(folder(win::StationFolder::Temp, false), "refused") << "missing and not to be made";
    ASSERT_EQ(folder(win::StationFolder::Temp, true), base_ + "/root/temp");
    struct stat st{};
    ASSERT_EQ(::lstat((base_ + "/root/temp").c_str(), &st), 0);
    // Only the permission bits are compared; the folder must be owner-only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(folder(win::StationFolder::Temp, false), base_ + "/root/temp") << "an existing one is taken";

    fs::remove(base_ + "/root/temp");
    fs::create_directory(base_ + "/elsewhere");
    // A symlink to a real folder is refused both with and without create.
    fs::create_directory_symlink(base_ + "/elsewhere", base_ + "/root/temp");
    EXPECT_EQ(folder(win::StationFolder::Temp, true), "refused");
    EXPECT_EQ(folder(win::StationFolder::Temp, false), "refused");

    fs::remove(base_ + "/root/temp");
    // A plain file where Temp should be is refused as well.
    std::ofstream(base_ + "/root/temp") << "x";
    EXPECT_EQ(folder(win::StationFolder::Temp, true), "refused");
}

}  // namespace
