/*
 * Exercises the registry calls over a store kept as nested folders, one per key, each with a
 * .values file of typed entries, together with change notifications and the app-data folder
 * lookup. The fixture points XDG_CONFIG_HOME at a fresh temporary folder, so every test starts
 * from an empty store under dir_/winreg, with one subfolder per root key. Keys are created or
 * opened by path relative to a root or an open key; names match without regard to case and either
 * slash separates levels. Values round-trip through RegSetValueEx and RegQueryValueEx with size
 * checks, and RegNotifyChangeKeyValue arms a one-shot watch that sets an event when a change
 * reaches it, including one made by another process.
 */
#include "platform/win/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/app_data.h"
#include "platform/win/events.h"

namespace {

namespace fs = std::filesystem;

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/winreg_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions
    // returning void; on failure the null key is returned and the test goes on.
    static win::HKEY create(const char* path) {
        win::HKEY key = nullptr;
        win::DWORD disposition = 0;
        EXPECT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, path, win::REG_OPTION_NON_VOLATILE,
                                      win::KEY_ALL_ACCESS, &key, &disposition),
                  win::ERROR_SUCCESS);
        return key;
    }
    static void setDword(win::HKEY key, const char* name, uint32_t v) {
        // 4 bytes is the size RegSetValueEx accepts for REG_DWORD; a 3-byte DWORD is refused with
        // ERROR_INVALID_PARAMETER.
        ASSERT_EQ(win::RegSetValueEx(key, name, win::REG_DWORD, reinterpret_cast<const uint8_t*>(&v), 4),
                  win::ERROR_SUCCESS);
    }

    std::string dir_;
};

TEST_F(Registry, KeysAreCreatedOpenedAndMatchedWithoutCase) {
    win::HKEY key = nullptr;
    EXPECT_EQ(win::RegOpenKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Norvik\\Application", 0, win::KEY_READ, &key),
              win::ERROR_FILE_NOT_FOUND);
    win::DWORD disposition = 0;
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Norvik\\Application", 0, win::KEY_ALL_ACCESS,
                                  &key, &disposition),
              win::ERROR_SUCCESS);
    EXPECT_EQ(disposition, win::REG_CREATED_NEW_KEY);
    // The root is a folder named HKEY_CURRENT_USER under winreg, and each backslash-separated
    // level becomes a nested folder.
    EXPECT_TRUE(fs::is_directory(dir_ + "/winreg/HKEY_CURRENT_USER/SOFTWARE/Norvik/Application"));
    win::RegCloseKey(key);

    // Mixed case and a forward slash still find the key made above, reported as
    // REG_OPENED_EXISTING_KEY.
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, "Software/norvik\\APPLICATION", 0, win::KEY_ALL_ACCESS, &key,
                                  &disposition),
              win::ERROR_SUCCESS);
    EXPECT_EQ(disposition, win::REG_OPENED_EXISTING_KEY);
    win::HKEY sub = nullptr;
    // A null disposition pointer is accepted; the subkey name has a space and is opened below in
    // lower case.
    ASSERT_EQ(win::RegCreateKeyEx(key, "Global Settings", 0, win::KEY_ALL_ACCESS, &sub, nullptr), win::ERROR_SUCCESS);
    win::RegCloseKey(sub);
    EXPECT_EQ(win::RegOpenKeyEx(key, "global settings", 0, win::KEY_READ, &sub), win::ERROR_SUCCESS);
    win::RegCloseKey(sub);
    win::RegCloseKey(key);

    // Names that would leave the key's folder or reach the store's files.
    for (const char* bad : {"..\\x", "a\\..\\b", ".values"}) {
        EXPECT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, bad, 0, win::KEY_ALL_ACCESS, &key, nullptr),
                  win::ERROR_INVALID_PARAMETER)
            << bad;
    }
}

TEST_F(Registry, TypedValuesRoundTripWithSizeRules) {
    win::HKEY key = create("SOFTWARE\\Test");
    setDword(key, "Count", 7);
    // The text holds ':', '%' and a newline, which the colon-separated, line-based .values entries
    // must carry through unchanged; sizeof counts the terminator, so 13 bytes are stored.
    const char path[] = "/data/x:y%z\n";
    ASSERT_EQ(win::RegSetValueEx(key, "Data Path", win::REG_SZ, reinterpret_cast<const uint8_t*>(path), sizeof path),
              win::ERROR_SUCCESS);
    // Includes zero bytes, 0xFF and 0x80, so the stored form must keep zeros and high bytes
    // intact.
    const uint8_t blob[] = {1, 0, 0, 0, 0xFF, 0, 0x7F, 0x80};
    ASSERT_EQ(win::RegSetValueEx(key, "Blob", win::REG_BINARY, blob, sizeof blob), win::ERROR_SUCCESS);
    EXPECT_EQ(win::RegSetValueEx(key, "Bad", win::REG_DWORD, blob, 3), win::ERROR_INVALID_PARAMETER);

    win::DWORD type = 0, size = 4;
    uint32_t v = 0;
    ASSERT_EQ(win::RegQueryValueEx(key, "count", &type, reinterpret_cast<uint8_t*>(&v), &size), win::ERROR_SUCCESS);
    EXPECT_EQ(type, win::REG_DWORD);
    EXPECT_EQ(v, 7u);

    // With a null data pointer the call only reports the size needed, here 13 bytes.
    size = 0;
    ASSERT_EQ(win::RegQueryValueEx(key, "Data Path", &type, nullptr, &size), win::ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof path);
    char small[4];
    size = sizeof small;
    // A 4-byte buffer is too small for 13 bytes; the call fails with ERROR_MORE_DATA yet still
    // sets size to the full length.
    EXPECT_EQ(win::RegQueryValueEx(key, "Data Path", &type, reinterpret_cast<uint8_t*>(small), &size),
              win::ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof path);
    char text[64];
    size = sizeof text;
    ASSERT_EQ(win::RegQueryValueEx(key, "Data Path", &type, reinterpret_cast<uint8_t*>(text), &size),
              win::ERROR_SUCCESS);
    EXPECT_EQ(type, win::REG_SZ);
    EXPECT_STREQ(text, path);

    uint8_t back[16];
    size = sizeof back;
    ASSERT_EQ(win::RegQueryValueEx(key, "Blob", &type, back, &size), win::ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof blob);
    EXPECT_EQ(std::memcmp(back, blob, sizeof blob), 0);

    EXPECT_EQ(win::RegQueryValueEx(key, "Missing", &type, back, &size), win::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(win::RegDeleteValue(key, "Blob"), win::ERROR_SUCCESS);
    // After RegDeleteValue the name reads as missing, even in a size-only query.
    EXPECT_EQ(win::RegQueryValueEx(key, "Blob", &type, nullptr, &size), win::ERROR_FILE_NOT_FOUND);
    win::RegCloseKey(key);
}

TEST_F(Registry, DamagedValueLinesAreSkipped) {
    win::HKEY key = create("SOFTWARE\\Test");
    setDword(key, "Good", 5);
    {
        // Appends straight to the key's .values file, behind the API, after the valid "Good"
        // entry.
        std::ofstream f(dir_ + "/winreg/HKEY_CURRENT_USER/SOFTWARE/Test/.values", std::ios::app);
        // All lines but the last break the size:name:hex layout of a valid entry in a different
        // way: no separators, a body that is not four bytes of hex, a name of % followed by
        // non-hex letters, and a length too large for 32 bits. The last is valid but ends in \r\n.
        f << "garbage\n4:Odd:abc\n4:%zz:00000000\n99999999999:Big:00\n4:Other:0a000000\r\n";
    }
    uint32_t v = 0;
    win::DWORD size = 4;
    ASSERT_EQ(win::RegQueryValueEx(key, "Good", nullptr, reinterpret_cast<uint8_t*>(&v), &size), win::ERROR_SUCCESS);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(win::RegQueryValueEx(key, "Odd", nullptr, nullptr, &size), win::ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(win::RegQueryValueEx(key, "Other", nullptr, reinterpret_cast<uint8_t*>(&v), &size), win::ERROR_SUCCESS);
    // 0a000000 is read little-endian as 10, and the trailing \r did not stop the line from
    // parsing.
    EXPECT_EQ(v, 10u);
    win::RegCloseKey(key);
}

TEST_F(Registry, NotificationFiresOnceForChangesFromThisAndAnotherProcess) {
    win::HKEY key = create("SOFTWARE\\Watched");
    // An auto-reset event that starts unset, so each successful wait consumes the signal.
    win::HANDLE ev = win::CreateEvent(false, false);
    // The final true asks for delivery through the event, so the call returns at once and the
    // watch stays armed until a change fires it.
    ASSERT_EQ(win::RegNotifyChangeKeyValue(key, false, win::REG_NOTIFY_CHANGE_LAST_SET, ev, true), win::ERROR_SUCCESS);
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_TIMEOUT);
    setDword(key, "A", 1);
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_OBJECT_0);
    // One-shot: a second change without arming again goes unnoticed.
    setDword(key, "A", 2);
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_TIMEOUT);

    ASSERT_EQ(win::RegNotifyChangeKeyValue(key, false, win::REG_NOTIFY_CHANGE_LAST_SET, ev, true), win::ERROR_SUCCESS);
    // The child opens the key by path and writes through its own handle, so the watch must catch
    // changes made to the store by another process, not only through this process's handles.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        win::HKEY other = nullptr;
        int rc = win::RegOpenKeyEx(win::HKEY_CURRENT_USER, "SOFTWARE\\Watched", 0, win::KEY_ALL_ACCESS, &other);
        uint32_t v = 99;
        // Each call runs only if the one before returned 0. The child then leaves with _exit,
        // skipping the atexit handlers and buffered output copied from the test process, and its
        // status tells the parent whether both calls worked.
        if (rc == 0) rc = win::RegSetValueEx(other, "A", win::REG_DWORD, reinterpret_cast<const uint8_t*>(&v), 4);
        ::_exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_OBJECT_0);
    uint32_t v = 0;
    win::DWORD size = 4;
    ASSERT_EQ(win::RegQueryValueEx(key, "A", nullptr, reinterpret_cast<uint8_t*>(&v), &size), win::ERROR_SUCCESS);
    // The child's value 99 is what this process now reads through its own, older handle.
    EXPECT_EQ(v, 99u);

    // A subkey's change reaches only a watch on the whole subtree; subkey
    // creation counts as a name change of the parent.
    win::HKEY sub = create("SOFTWARE\\Watched\\Sub");
    win::HANDLE treeEv = win::CreateEvent(false, false);
    win::HANDLE nameEv = win::CreateEvent(false, false);
    // Three watches on one key: ev on its own values only, treeEv on values anywhere below it,
    // nameEv on key names directly under it.
    ASSERT_EQ(win::RegNotifyChangeKeyValue(key, false, win::REG_NOTIFY_CHANGE_LAST_SET, ev, true), win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegNotifyChangeKeyValue(key, true, win::REG_NOTIFY_CHANGE_LAST_SET, treeEv, true),
              win::ERROR_SUCCESS);
    ASSERT_EQ(win::RegNotifyChangeKeyValue(key, false, win::REG_NOTIFY_CHANGE_NAME, nameEv, true), win::ERROR_SUCCESS);
    // A value set in Sub reaches treeEv alone; it is not a name change, so nameEv stays unset.
    setDword(sub, "B", 1);
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_TIMEOUT);
    EXPECT_EQ(win::WaitForSingleObject(treeEv, 0), win::WAIT_OBJECT_0);
    EXPECT_EQ(win::WaitForSingleObject(nameEv, 0), win::WAIT_TIMEOUT);
    win::HKEY sub2 = create("SOFTWARE\\Watched\\Sub2");
    EXPECT_EQ(win::WaitForSingleObject(nameEv, 0), win::WAIT_OBJECT_0);

    // Closing the key ends its pending request by signalling it.
    win::RegCloseKey(key);
    // ev was still armed because the Sub changes never reached it, so this signal comes only from
    // the close.
    EXPECT_EQ(win::WaitForSingleObject(ev, 0), win::WAIT_OBJECT_0);
    win::RegCloseKey(sub);
    win::RegCloseKey(sub2);
    win::CloseHandle(ev);
    win::CloseHandle(treeEv);
    win::CloseHandle(nameEv);
}

// Not a Registry fixture test, so it makes its own temporary folder.
TEST(AppData, FollowsXdgVariablesAndCreatesTheFolder) {
    char tmpl[] = "/tmp/appdata_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string base = tmpl;
    ::setenv("XDG_DATA_HOME", (base + "/data/").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    // Local comes from XDG_DATA_HOME without its trailing slash; Roaming ignores the relative
    // XDG_CONFIG_HOME and falls back to HOME plus /.config.
    std::string folder;
    // true asks for the folder to be created, so it exists afterwards; false for Roaming leaves
    // the folder absent.
    ASSERT_TRUE(win::GetAppDataFolder(win::AppDataFolder::Local, true, &folder));
    EXPECT_EQ(folder, base + "/data");
    EXPECT_TRUE(fs::is_directory(folder));
    ASSERT_TRUE(win::GetAppDataFolder(win::AppDataFolder::Roaming, false, &folder));
    EXPECT_EQ(folder, base + "/home/.config");
    EXPECT_FALSE(fs::exists(folder));
    fs::remove_all(base);
}

}  // namespace

// HKEY_LOCAL_MACHINE is a second folder beside HKEY_CURRENT_USER under winreg, and a key made
// under one is not found under the other.
TEST_F(Registry, LocalMachineIsASecondRootBesideTheUsersOwn) {
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, "Software\\Norvik\\Quorrel\\Parameters", 0,
                                  win::KEY_ALL_ACCESS, &key, nullptr),
              win::ERROR_SUCCESS);
    setDword(key, "Sensor-Demo-Mode", 2);
    win::RegCloseKey(key);
    EXPECT_TRUE(fs::is_directory(dir_ + "/winreg/HKEY_LOCAL_MACHINE/Software/Norvik/Quorrel/Parameters"));
    EXPECT_EQ(win::RegOpenKeyEx(win::HKEY_CURRENT_USER, "Software\\Norvik\\Quorrel\\Parameters", 0, win::KEY_READ, &key),
              win::ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(win::RegOpenKeyEx(win::HKEY_LOCAL_MACHINE, "software\\norvik\\quorrel\\parameters", 0,
                                win::KEY_QUERY_VALUE, &key),
              win::ERROR_SUCCESS);
    uint32_t v = 0;
    win::DWORD size = 4;
    ASSERT_EQ(win::RegQueryValueEx(key, "Sensor-Demo-Mode", nullptr, reinterpret_cast<uint8_t*>(&v), &size),
              win::ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
    win::RegCloseKey(key);
    // Closing a predefined root handle is accepted and reports success.
    EXPECT_EQ(win::RegCloseKey(win::HKEY_LOCAL_MACHINE), win::ERROR_SUCCESS);
}
