/*
 * Tests CAppParam, which keeps a data folder, per-section lists of file names under packed channel
 * keys, and global unit settings in an emulated registry stored as files under the test root. The
 * fixture reads and writes that store directly. Each test can then seed values another program
 * would have left and check exactly what CAppParam wrote. Lists are stored as a Count value plus
 * one-based ChannelN and FileN pairs. The tests cover key packing, refused keys and unit counts,
 * reloads after another process writes, retries after a failed load, and skipped incomplete
 * entries.
 */
#include "prismel/app_param.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/registry.h"
#include "test_env.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

// Each helper opens its key, creating it if needed, does one operation and closes the key again,
// so the test never holds a handle across CAppParam calls.
class AppParam : public PrismelUserFolders {
protected:
    // Direct access to a key of the store, as another program would have it.
    static HKEY key(const char* section) {
        std::string path = "SOFTWARE\\Norvik\\Application";
        // A section becomes a subkey below the application key; a null section means the
        // application key itself.
        if (section) path += std::string("\\") + section;
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &k, nullptr), ERROR_SUCCESS);
        return k;
    }
    static void setDword(const char* section, const char* name, uint32_t v) {
        HKEY k = key(section);
        // A DWORD value is written as its four raw bytes in host order.
        EXPECT_EQ(RegSetValueEx(k, name, REG_DWORD, reinterpret_cast<const uint8_t*>(&v), 4), ERROR_SUCCESS);
        RegCloseKey(k);
    }
    static void setString(const char* section, const char* name, const char* s) {
        HKEY k = key(section);
        EXPECT_EQ(RegSetValueEx(k, name, REG_SZ, reinterpret_cast<const uint8_t*>(s),
                                static_cast<DWORD>(std::strlen(s) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    static void setBinary(const char* section, const char* name, const std::vector<uint32_t>& words) {
        HKEY k = key(section);
        EXPECT_EQ(RegSetValueEx(k, name, REG_BINARY, reinterpret_cast<const uint8_t*>(words.data()),
                                static_cast<DWORD>(4 * words.size())),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    static bool getDword(const char* section, const char* name, uint32_t* v) {
        HKEY k = key(section);
        DWORD size = 4;
        // Only the return value tells whether *v was filled.
        const bool ok = RegQueryValueEx(k, name, nullptr, reinterpret_cast<uint8_t*>(v), &size) == ERROR_SUCCESS;
        RegCloseKey(k);
        return ok;
    }
    static std::string getString(const char* section, const char* name) {
        HKEY k = key(section);
        char buf[512] = {};
        // One byte is held back so the zero-filled buffer stays terminated. A missing value comes
        // back as "<missing>", so a failed comparison shows why.
        DWORD size = sizeof buf - 1;
        const bool ok = RegQueryValueEx(k, name, nullptr, reinterpret_cast<uint8_t*>(buf), &size) == ERROR_SUCCESS;
        RegCloseKey(k);
        return ok ? buf : "<missing>";
    }
    static std::vector<uint8_t> getBinary(const char* section, const char* name) {
        HKEY k = key(section);
        std::vector<uint8_t> buf(64);
        DWORD size = static_cast<DWORD>(buf.size());
        const bool ok = RegQueryValueEx(k, name, nullptr, buf.data(), &size) == ERROR_SUCCESS;
        RegCloseKey(k);
        // At most 64 bytes are read. The result is trimmed to the returned size, or to empty on
        // failure.
        buf.resize(ok ? size : 0);
        return buf;
    }
    std::string valuesFile(const char* section) const {
        // The file path follows the key path one folder per key, with each key's values kept in a
        // ".values" file.
        return root_ + "/config/winreg/HKEY_CURRENT_USER/SOFTWARE/Norvik/Application/" + section + "/.values";
    }
    static ino_t inode(const std::string& path) {
        struct stat st{};
        // A return of 0 means the file could not be stat'ed; tests compare inodes to tell whether
        // the file was replaced.
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Runs fn in a child process and waits for it.
    template <class F>
    static void inOtherProcess(F fn) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it runs none of the binary's atexit handlers or
        // static destructors, and its exit code carries fn's result.
        if (child == 0) ::_exit(fn() ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
};

TEST_F(AppParam, MissingDataPathGetsTheDefaultFolder) {
    CAppParam p;
    ASSERT_TRUE(p.IsValid());
    EXPECT_STREQ(p.GetDataPath(), defaultDataDir().c_str());
    EXPECT_TRUE(fs::is_directory(defaultDataDir()));
    // With no stored DataPath, the default folder is created and its path is written back to the
    // store.
    EXPECT_EQ(getString(nullptr, "DataPath"), root_ + "/data/Norvik/Application");
    EXPECT_EQ(p.GetLastError(), 0);
    // The constructor leaves the application key open, so a second open is a state error, and so
    // is closing section 4, which was never opened.
    EXPECT_FALSE(p.OpenKey(0, true));  // already open
    EXPECT_EQ(p.GetLastError(), CAppParam::kErrorState);
    EXPECT_FALSE(p.CloseKey(4));
    EXPECT_EQ(p.GetLastError(), CAppParam::kErrorState);
    // Opening without create fails for a section that does not exist yet; with create it opens and
    // can then be closed.
    EXPECT_FALSE(p.OpenKey(4, false));  // section not there yet
    EXPECT_EQ(p.GetLastError(), CAppParam::kErrorOpenKey);
    EXPECT_TRUE(p.OpenKey(4, true));
    EXPECT_TRUE(p.CloseKey(4));
}

TEST_F(AppParam, StoredDataPathWithBackslashesIsUsedAndCreated) {
    // Backslashes in the stored path become slashes, a trailing slash is added and the folder is
    // created.
    setString(nullptr, "DataPath", (root_ + "\\cal\\files").c_str());
    CAppParam p;
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(std::string(p.GetDataPath()), root_ + "/cal/files/");
    EXPECT_TRUE(fs::is_directory(root_ + "/cal/files"));
}

TEST_F(AppParam, WithoutAUsableStoreNothingIsValid) {
    ::setenv("XDG_CONFIG_HOME", "/proc/prismel-no-such-folder", 1);
    CAppParam p;
    EXPECT_FALSE(p.IsValid());
    EXPECT_EQ(p.GetDataPath(), nullptr);
    EXPECT_EQ(p.GetReferenceFile(1, 1), nullptr);
}

TEST_F(AppParam, ListEntriesAreWrittenNumberedAndReadBack) {
    CAppParam p;
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetReferenceFile(1, 2), nullptr);
    ASSERT_TRUE(p.SetReferenceFile(1, 2, "ref_a.dx"));
    // The first entry is stored as File1 and Channel1, with channel numbers 1 and 2 packed to
    // 0x0102; Count holds the number of entries.
    EXPECT_EQ(getString("Reference", "File1"), "ref_a.dx");
    uint32_t v = 0;
    ASSERT_TRUE(getDword("Reference", "Channel1", &v));
    EXPECT_EQ(v, 0x0102u);
    ASSERT_TRUE(getDword("Reference", "Count", &v));
    EXPECT_EQ(v, 1u);
    // The packed key and the two-number form reach the same entry.
    EXPECT_STREQ(p.GetReferenceFile(0x0102u), "ref_a.dx");
    EXPECT_STREQ(p.GetReferenceFile(1, 2), "ref_a.dx");

    // Index and marker bits make their own keys.
    ASSERT_TRUE(p.SetReferenceFile(3, 1, 2, "ref_idx.dx"));
    ASSERT_TRUE(p.SetMarkedReferenceFile(3, 1, 2, "ref_mark.dx"));
    // The marked entry lives under 0x130102, apart from the unmarked one with the same three
    // numbers, so Count rises to 3.
    EXPECT_STREQ(p.GetReferenceFile(3, 1, 2), "ref_idx.dx");
    EXPECT_STREQ(p.GetReferenceFile(0x130102u), "ref_mark.dx");
    ASSERT_TRUE(getDword("Reference", "Count", &v));
    EXPECT_EQ(v, 3u);

    // Replacing a name rewrites only the file value.
    ASSERT_TRUE(p.SetReferenceFile(1, 2, "ref_b.dx"));
    // A known key keeps its place and Count; only its File value changes.
    EXPECT_EQ(getString("Reference", "File1"), "ref_b.dx");
    ASSERT_TRUE(getDword("Reference", "Count", &v));
    EXPECT_EQ(v, 3u);

    // The other sections have their own lists and keys.
    ASSERT_TRUE(p.SetCalibrationFile(1, 1, 2, 1, "Calib_01020101.dx"));
    // The four numbers 1, 1, 2, 1 pack to 0x02010101.
    EXPECT_STREQ(p.GetCalibrationFile(0x02010101u), "Calib_01020101.dx");
    ASSERT_TRUE(p.SetRefPanelCalibrationFile(1, 3, "panel.dx"));
    ASSERT_TRUE(p.SetGenericCorrectionFile(0x0104u, "generic.dx"));
    EXPECT_STREQ(p.GetRefPanelCalibrationFile(0x0103u), "panel.dx");
    EXPECT_STREQ(p.GetGenericCorrectionFile(1, 4), "generic.dx");
    // The key 0x0103 exists among panel files but not among generic corrections.
    EXPECT_EQ(p.GetGenericCorrectionFile(1, 3), nullptr);

    // A second object reads the lists back from the store.
    CAppParam fresh;
    EXPECT_STREQ(fresh.GetReferenceFile(1, 2), "ref_b.dx");
    EXPECT_STREQ(fresh.GetCalibrationFile(1, 1, 2, 1), "Calib_01020101.dx");
}

TEST_F(AppParam, InvalidKeysAndNamesAreRefused) {
    CAppParam p;
    // A calibration key needs both 16-bit halves non-zero, a reference key must be non-zero, and a
    // null name is refused.
    EXPECT_EQ(p.GetCalibrationFile(0x00000101u), nullptr);  // upper half zero
    EXPECT_EQ(p.GetCalibrationFile(0x01010000u), nullptr);  // lower half zero
    EXPECT_FALSE(p.SetCalibrationFile(0x00000101u, "x.dx"));
    EXPECT_EQ(p.GetReferenceFile(0u), nullptr);
    EXPECT_FALSE(p.SetReferenceFile(0u, "x.dx"));
    EXPECT_FALSE(p.SetReferenceFile(1, 1, nullptr));
    // Every call was refused, so nothing was written and the Calibration values file never came
    // into being.
    EXPECT_FALSE(fs::exists(valuesFile("Calibration")));
}

TEST_F(AppParam, UnchangedNameWritesNothing) {
    CAppParam p;
    ASSERT_TRUE(p.SetCalibrationFile(0x02010101u, "same.dx"));
    // A write replaces the values file, so if the inode is unchanged after setting the same name
    // again, no write took place.
    const ino_t before = inode(valuesFile("Calibration"));
    ASSERT_NE(before, 0u);
    EXPECT_TRUE(p.SetCalibrationFile(0x02010101u, "same.dx"));
    EXPECT_EQ(inode(valuesFile("Calibration")), before);  // every write replaces the file
}

TEST_F(AppParam, AnotherProcessesChangeIsSeenOnTheNextRead) {
    CAppParam p;
    ASSERT_TRUE(p.SetReferenceFile(1, 2, "old.dx"));
    EXPECT_STREQ(p.GetReferenceFile(1, 2), "old.dx");
    // The child writes through its own object; the parent's next reads must show both its list
    // change and its OEType.
    inOtherProcess([] {
        CAppParam other;
        return other.SetReferenceFile(1, 2, "new.dx") && other.SetOEType(9);
    });
    EXPECT_STREQ(p.GetReferenceFile(1, 2), "new.dx");
    int type = 0;
    ASSERT_TRUE(p.GetOEType(&type));
    EXPECT_EQ(type, 9);
}

TEST_F(AppParam, FailedLoadIsRetriedOnTheNextAccess) {
    // Count claims two entries but Channel2 is absent, so loading the section fails and no entry
    // is served.
    setDword("Reference", "Count", 2);
    setDword("Reference", "Channel1", 0x0101);
    setString("Reference", "File1", "one.dx");
    setString("Reference", "File2", "two.dx");  // Channel2 missing: the load fails
    CAppParam p;
    EXPECT_EQ(p.GetReferenceFile(1, 2), nullptr);
    // The next access loads again instead of keeping the failure, and now finds both entries.
    setDword("Reference", "Channel2", 0x0102);
    EXPECT_STREQ(p.GetReferenceFile(1, 2), "two.dx");
    EXPECT_STREQ(p.GetReferenceFile(1, 1), "one.dx");
}

TEST_F(AppParam, MissingFileValuesAreSkipped) {
    setDword("Calibration", "Count", 2);
    setDword("Calibration", "Channel1", 0x02010101);
    setDword("Calibration", "Channel2", 0x02020101);
    setString("Calibration", "File2", "b.dx");
    CAppParam p;
    // Entry 1 has no File value and is skipped; entry 2 is still read.
    EXPECT_EQ(p.GetCalibrationFile(0x02010101u), nullptr);
    EXPECT_STREQ(p.GetCalibrationFile(0x02020101u), "b.dx");
}

TEST_F(AppParam, SectionsBeyond256EntriesKeepTheirOwnNumbers) {
    auto name = [](int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "f%d.dx", i);
        return std::string(buf);
    };
    CAppParam p;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(p.SetGenericCorrectionFile(static_cast<uint32_t>(0x10000 + i), name(i).c_str())) << i;
    uint32_t v = 0;
    ASSERT_TRUE(getDword("GenericCorrection", "Count", &v));
    EXPECT_EQ(v, 300u);
    EXPECT_EQ(getString("GenericCorrection", "File1"), "f0.dx");
    EXPECT_EQ(getString("GenericCorrection", "File257"), "f256.dx");
    ASSERT_TRUE(getDword("GenericCorrection", "Channel300", &v));
    EXPECT_EQ(v, 0x10000u + 299);
    CAppParam fresh;
    // A fresh object checks the 255/256 boundary and the last entry.
    for (int i : {0, 255, 256, 299})
        EXPECT_EQ(std::string(fresh.GetGenericCorrectionFile(static_cast<uint32_t>(0x10000 + i))), name(i));
}

TEST_F(AppParam, GlobalSettingsReadAndWritten) {
    // 0x30005 reads as type 5 with both flags set; SetOEType below shows flagA as 0x10000 and
    // flagB as 0x20000.
    setDword("Global Settings", "OEType", 0x30005);
    setDword("Global Settings", "OECount", 3);
    setDword("Global Settings", "OE1", 11);
    setDword("Global Settings", "OE2", 22);  // OE3 missing: reading stops there
    // The address value starts with a count word followed by that many addresses, two here.
    setBinary("Global Settings", "OEEthIPAddr", {2, 0x0A000001, 0x0A000002});
    CAppParam p;
    AppGlobalSettings s{};
    ASSERT_TRUE(p.GetGlobalSettings(&s));
    EXPECT_EQ(s.oeType, 5u);
    EXPECT_EQ(s.flagA, 1);
    EXPECT_EQ(s.flagB, 1);
    // oeCount keeps the stored 3 although OE3 is missing; only the values that were read are
    // filled.
    EXPECT_EQ(s.oeCount, 3);
    EXPECT_EQ(s.oeValues[0], 11u);
    EXPECT_EQ(s.oeValues[1], 22u);
    EXPECT_EQ(s.oeValues[2], 0u);
    EXPECT_EQ(s.ethAddresses[0], 0x0A000001u);
    EXPECT_EQ(s.ethAddresses[1], 0x0A000002u);
    EXPECT_EQ(s.ethAddresses[2], 0u);
    // Indexes 0 and 1 report flagA and flagB; index 2 reads false.
    EXPECT_TRUE(p.GetOEFlag(0));
    EXPECT_TRUE(p.GetOEFlag(1));
    EXPECT_FALSE(p.GetOEFlag(2));
    EXPECT_FALSE(p.GetGlobalSettings(nullptr));

    // Five addresses do not fit: all four stay zero.
    setBinary("Global Settings", "OEEthIPAddr", {5, 1, 2, 3, 4, 5});
    ASSERT_TRUE(p.GetGlobalSettings(&s));
    for (uint32_t a : s.ethAddresses) EXPECT_EQ(a, 0u);

    // Zero address words are skipped when written.
    AppGlobalSettings block{};
    block.oeType = 7;
    block.ethAddresses[1] = 0xC0A80001;
    block.ethAddresses[3] = 0xC0A80002;
    // The write packs the non-zero addresses after a count word: two addresses give three words,
    // 12 bytes.
    ASSERT_TRUE(p.WriteGlobalSettings(&block));
    const std::vector<uint8_t> raw = getBinary("Global Settings", "OEEthIPAddr");
    ASSERT_EQ(raw.size(), 12u);
    uint32_t words[3];
    std::memcpy(words, raw.data(), 12);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 0xC0A80001u);
    EXPECT_EQ(words[2], 0xC0A80002u);
}

TEST_F(AppParam, SetGlobalSettingsUpdatesTheStore) {
    CAppParam p;
    AppGlobalSettings block{};
    block.oeType = 0x1234;
    block.flagB = 1;
    block.oeCount = 2;
    block.oeValues[0] = 100;
    block.oeValues[1] = 200;
    block.ethAddresses[0] = 0x7F000001;
    ASSERT_TRUE(p.SetGlobalSettings(&block));
    uint32_t v = 0;
    ASSERT_TRUE(getDword("Global Settings", "OEType", &v));
    // Type 0x1234 with flagB as 0x20000 is stored as 0x21234.
    EXPECT_EQ(v, 0x21234u);
    ASSERT_TRUE(getDword("Global Settings", "OE2", &v));
    EXPECT_EQ(v, 200u);
    CAppParam fresh;
    AppGlobalSettings s{};
    ASSERT_TRUE(fresh.GetGlobalSettings(&s));
    EXPECT_EQ(s.oeCount, 2);
    EXPECT_EQ(s.ethAddresses[0], 0x7F000001u);
    EXPECT_FALSE(p.SetGlobalSettings(nullptr));
}

TEST_F(AppParam, UnitCountsBeyondTheBlockAreRefused) {
    setDword("Global Settings", "OECount", 30);
    for (int i = 1; i <= 30; ++i) setDword("Global Settings", ("OE" + std::to_string(i)).c_str(), 1000u + i);
    CAppParam p;
    AppGlobalSettings s{};
    // Thirty units exceed the settings block and the read is refused; 23 fits, and OE23 lands in
    // oeValues[22].
    EXPECT_FALSE(p.GetGlobalSettings(&s));
    setDword("Global Settings", "OECount", 23);
    ASSERT_TRUE(p.GetGlobalSettings(&s));
    EXPECT_EQ(s.oeValues[22], 1023u);

    AppGlobalSettings block{};
    block.oeCount = 24;
    // Both setters refuse 24 units, and the stored count stays 23.
    EXPECT_FALSE(p.SetGlobalSettings(&block));
    EXPECT_FALSE(p.WriteGlobalSettings(&block));
    uint32_t v = 0;
    ASSERT_TRUE(getDword("Global Settings", "OECount", &v));
    EXPECT_EQ(v, 23u);
}

TEST_F(AppParam, SetOETypeKeepsBothFlags) {
    setDword("Global Settings", "OEType", 0x30005);
    CAppParam p;
    // A type alone keeps the flags already stored; the three-argument form sets both flags, a flag
    // value of 2 is refused, and the type stays 9.
    ASSERT_TRUE(p.SetOEType(7));
    uint32_t v = 0;
    ASSERT_TRUE(getDword("Global Settings", "OEType", &v));
    EXPECT_EQ(v, 0x30007u);
    ASSERT_TRUE(p.SetOEType(8, 1, 0));
    ASSERT_TRUE(getDword("Global Settings", "OEType", &v));
    EXPECT_EQ(v, 0x10008u);
    ASSERT_TRUE(p.SetOEType(9));  // the flag just cleared stays cleared
    ASSERT_TRUE(getDword("Global Settings", "OEType", &v));
    EXPECT_EQ(v, 0x10009u);
    EXPECT_FALSE(p.SetOEType(9, 2, 1));
    int type = 0;
    ASSERT_TRUE(p.GetOEType(&type));
    EXPECT_EQ(type, 9);
    EXPECT_FALSE(p.GetOEType(nullptr));
}

}  // namespace
