/*
 * Tests for the run-time folder helpers. They cover GUID text parsing and printing, how the folder
 * is chosen from the environment, which instance names and class codes are accepted and how they
 * form a socket path, the permission states reported for a folder, and publishing a device socket
 * under its final name. Each case that touches the disk makes its own folder with mkdtemp under
 * /tmp and removes what it made at the end.
 */
#include "platform/kdriver/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kdriver/setupapi.h"

namespace {

// The parser takes lower-case hex digits, but the printed text comes back in upper case. Each
// rejected string differs from the good one in a single way: a missing brace, one hex digit too
// few or too many, a wrong separator or a non-hex digit.
TEST(KdriverGuidText, RoundTripsTheBracedUpperCaseTextAndRefusesAnythingElse) {
    win::GUID guid{};
    ASSERT_TRUE(win::GuidFromText("{36fc9e60-C465-11cf-8056-444553400000}", &guid));
    EXPECT_EQ(guid.Data1, 0x36FC9E60u);
    EXPECT_EQ(guid.Data2, 0xC465);
    EXPECT_EQ(guid.Data3, 0x11CF);
    // The last two groups of the text land in Data4 byte by byte, in the order written.
    const uint8_t tail[8] = {0x80, 0x56, 0x44, 0x45, 0x53, 0x40, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(guid.Data4, tail, 8), 0);
    EXPECT_EQ(win::GuidToText(guid), "{36FC9E60-C465-11CF-8056-444553400000}");
    for (const char* bad : {"36FC9E60-C465-11CF-8056-444553400000", "{36FC9E60-C465-11CF-8056-44455340000}",
                            "{36FC9E60-C465-11CF-8056-4445534000000}", "{36FC9E60+C465-11CF-8056-444553400000}",
                            "{36FC9E6G-C465-11CF-8056-444553400000}", "{36FC9E60-C465-11CF-8056-444553400000"}) {
        EXPECT_FALSE(win::GuidFromText(bad, &guid)) << bad;
    }
}

// Three sources are tried in turn. The explicit variable wins, with its trailing slashes dropped.
// Then comes the XDG run-time folder with station/kdriver appended, and last a per-user folder
// under /tmp named by the effective user id.
TEST(KdriverRuntimeFolder, TheEnvironmentNamesTheFolder) {
    const char* saved = std::getenv("STATION_KDRIVER_DIR");
    const std::string keep = saved ? saved : "";
    ::setenv("STATION_KDRIVER_DIR", "/tmp/somewhere//", 1);
    EXPECT_EQ(kdriver::RuntimeFolder(), "/tmp/somewhere");
    ::unsetenv("STATION_KDRIVER_DIR");
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    const std::string keepXdg = xdg ? xdg : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/77", 1);
    EXPECT_EQ(kdriver::RuntimeFolder(), "/run/user/77/station/kdriver");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(kdriver::RuntimeFolder(), "/tmp/station-" + std::to_string(::geteuid()) + "/kdriver");
    // Only non-empty saved values are put back, so a variable that was set but empty before the
    // case stays unset afterwards.
    if (!keepXdg.empty()) ::setenv("XDG_RUNTIME_DIR", keepXdg.c_str(), 1);
    if (!keep.empty()) ::setenv("STATION_KDRIVER_DIR", keep.c_str(), 1);
}

TEST(KdriverRuntimeFolder, InstanceNamesAndPaths) {
    // The 32-character name passes and the 33-character one fails.
    for (const char* good : {"1", "usb6-1", "a.b_c", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"})
        EXPECT_TRUE(kdriver::IsInstanceName(good)) << good;
    // Names are refused when empty, starting with a dot, or holding a slash, a space or a
    // non-ASCII byte.
    for (const char* bad : {"", ".hidden", "a/b", "a b", "..", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "\xE9"})
        EXPECT_FALSE(kdriver::IsInstanceName(bad)) << bad;
    win::GUID usb{};
    // Class code 6 maps to the folder name "usb", so the path is folder/usb/instance.sock. A
    // braced GUID text is not accepted as a folder name.
    ASSERT_TRUE(kdriver::ClassGuidOfCode(6, &usb));
    EXPECT_EQ(kdriver::DevicePath("/tmp/k", usb, "1"), "/tmp/k/usb/1.sock");
    win::GUID named{};
    EXPECT_TRUE(kdriver::ClassOfFolderName("usb", &named));
    EXPECT_EQ(named, usb);
    EXPECT_FALSE(kdriver::ClassOfFolderName("{36FC9E60-C465-11CF-8056-444553400000}", &named));
    // Each listed code round-trips through its GUID. Code 7 is refused, and the GUID left behind
    // maps to code 0.
    for (uint32_t code : {4u, 6u, 9u, 11u, 12u}) {
        win::GUID g{};
        ASSERT_TRUE(kdriver::ClassGuidOfCode(code, &g));
        EXPECT_EQ(kdriver::ClassCodeOfGuid(g), code);
    }
    win::GUID none{};
    EXPECT_FALSE(kdriver::ClassGuidOfCode(7, &none));
    EXPECT_EQ(kdriver::ClassCodeOfGuid(none), 0u);
    // The longest device path of the longest folder still fits a socket address.
    const std::string folder(kdriver::kMaxRuntimeFolder, 'x');
    for (uint32_t code : {4u, 6u, 9u, 11u, 12u}) {
        win::GUID g{};
        ASSERT_TRUE(kdriver::ClassGuidOfCode(code, &g));
        EXPECT_LE(kdriver::DevicePath(folder, g, std::string(kdriver::kMaxInstanceName, 'i')).size(),
                  kdriver::kMaxDevicePath);
    }
    // Strictly less, so the terminating NUL of the path still fits in sun_path.
    EXPECT_LT(kdriver::kMaxDevicePath, sizeof(sockaddr_un::sun_path));
}

TEST(KdriverRuntimeFolder, PreparedFoldersAreClosedToOthersAndOpenOnesAreRefused) {
    char base[] = "/tmp/kdrf-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const std::string folder = std::string(base) + "/a/kdriver";
    std::string error;
    // The intermediate folder base/a does not exist yet, so preparing also creates missing
    // parents.
    ASSERT_TRUE(kdriver::PrepareRuntimeFolder(folder, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(kdriver::CheckRuntimeFolder(folder), kdriver::FolderState::kUsable);
    EXPECT_EQ(kdriver::CheckRuntimeFolder(std::string(base) + "/none"), kdriver::FolderState::kMissing);

    ::chmod(folder.c_str(), 0720);
    EXPECT_EQ(kdriver::CheckRuntimeFolder(folder), kdriver::FolderState::kOpenToOthers);
    EXPECT_FALSE(kdriver::PrepareRuntimeFolder(folder, &error));
    ::chmod(folder.c_str(), 0755);
    // Mode 0755 still counts as usable, so others may read and enter, while the group write bit of
    // 0720 is not accepted.
    EXPECT_EQ(kdriver::CheckRuntimeFolder(folder), kdriver::FolderState::kUsable) << "others may read and enter";
    const std::string link = std::string(base) + "/link";
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    // The link is reported as open to others even though its target is usable.
    EXPECT_EQ(kdriver::CheckRuntimeFolder(link), kdriver::FolderState::kOpenToOthers);

    // This path is longer than kMaxRuntimeFolder, so it is reported too long. The preparation
    // error names kMaxDevicePath, and a relative path gets the same kTooLong state.
    const std::string longFolder = "/tmp/" + std::string(kdriver::kMaxRuntimeFolder, 'y');
    EXPECT_EQ(kdriver::CheckRuntimeFolder(longFolder), kdriver::FolderState::kTooLong);
    EXPECT_FALSE(kdriver::PrepareRuntimeFolder(longFolder, &error));
    EXPECT_NE(error.find(std::to_string(kdriver::kMaxDevicePath)), std::string::npos) << error;
    EXPECT_EQ(kdriver::CheckRuntimeFolder("relative/kdriver"), kdriver::FolderState::kTooLong);

    ::unlink(link.c_str());
    ::rmdir(folder.c_str());
    ::rmdir((std::string(base) + "/a").c_str());
    ::rmdir(base);
}

// After publishing, a socket sits at the final path and the hidden name .dev1.tmp no longer
// exists. A name with a space is refused with a negative result.
TEST(KdriverRuntimeFolder, APublishedSocketListensUnderItsNameOnly) {
    char base[] = "/tmp/kdrp-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const std::string path = std::string(base) + "/dev1.sock";
    std::string error;
    const int fd = kdriver::PublishDeviceSocket(path, &error);
    ASSERT_GE(fd, 0) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_NE(::lstat((std::string(base) + "/.dev1.tmp").c_str(), &st), 0) << "the hidden name is gone";
    EXPECT_LT(kdriver::PublishDeviceSocket(std::string(base) + "/bad name.sock", &error), 0);
    ::close(fd);
    ::unlink(path.c_str());
    ::rmdir(base);
}

}  // namespace
