/*
 * Each case writes values under the Parameters key through the win registry functions, opens one
 * or more FakeEepromTransport devices with a chosen interface id, and then checks the fields the
 * open filled and the device's error record. SetUp gives every case a fresh temporary
 * XDG_CONFIG_HOME. TearDown closes the key, restores that variable and deletes the directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "eeprom_fakes.h"
#include "platform/win/registry.h"

using namespace quorrel;

namespace {

class RegistryParameters : public QuorrelTest {
protected:
    // The old value and whether it existed are kept, so TearDown can restore it exactly or unset
    // it again.
    void SetUp() override {
        QuorrelTest::SetUp();
        char tmpl[] = "/tmp/quorrel_registry_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so tmpl then holds the name of the created
        // directory.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        oldConfig_ = old ? old : "";
        hadConfig_ = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override {
        // key_ stays null in cases that never call CreateKey.
        if (key_) win::RegCloseKey(key_);
        if (hadConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(dir_);
        QuorrelTest::TearDown();
    }

    void CreateKey() {
        ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_LOCAL_MACHINE, "Software\\Norvik\\Quorrel\\Parameters", 0,
                                      win::KEY_ALL_ACCESS, &key_, nullptr),
                  win::ERROR_SUCCESS);
    }
    void SetDword(const char* name, uint32_t value) {
        // A REG_DWORD value takes exactly the four bytes of the uint32_t.
        ASSERT_EQ(win::RegSetValueEx(key_, name, win::REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4),
                  win::ERROR_SUCCESS);
    }
    void SetText(const char* name, const std::string& value) {
        // The size counts the terminating NUL, hence size() + 1.
        ASSERT_EQ(win::RegSetValueEx(key_, name, win::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                     static_cast<win::DWORD>(value.size() + 1)),
                  win::ERROR_SUCCESS);
    }
    // Every value present, so that one left out shows.
    void SetAll() {
        CreateKey();
        SetDword("MUX-Ulvar Delay time", 150);
        SetDword("MUX-Ulvar Ctrl Mode", 0xFF);
        SetText("Ext Sensor Desc file name OE2", "c:\\sensors\\two.ini");
        SetText("Ext Sensor Desc file name", "c:\\sensors\\plain.ini");
        SetDword("MUX-Quelto Delay time", 30);
        SetDword("Sensor-Demo-Mode", 2);
        SetDword("MUX-Quelto Com Mode", 2);
    }
    static FakeEepromTransport* Opened(FakeEepromTransport& d, int id) {
        // The qualified call runs CNorvikDevice's Open directly, not any override
        // FakeEepromTransport may have.
        EXPECT_TRUE(d.CNorvikDevice::Open(id, 6, 0, 0, 0, nullptr));
        EXPECT_EQ(d.GetInterfaceId(), id);
        return &d;
    }

    std::string dir_, oldConfig_;
    bool hadConfig_ = false;
    win::HKEY key_ = nullptr;
};

struct Error {
    int32_t level, code;
};
// Only level and code are compared; info is not checked.
void expectError(FakeEepromTransport& d, Error e) {
    EXPECT_EQ(d.GetErrorRecord()->level, e.level);
    EXPECT_EQ(d.GetErrorRecord()->code, e.code);
}

TEST_F(RegistryParameters, WithoutTheKeyEveryDefault) {
    FakeEepromTransport d;
    Opened(d, 2);
    // With no key at all, the test expects level 6, code 305; when the key exists but a value is
    // missing, it expects level 5, code 305.
    expectError(d, {6, 305});
    EXPECT_EQ(d.ulvarDelay, 200u);
    EXPECT_EQ(d.ulvarControlMode, 0u);
    EXPECT_STREQ(d.sensorDescriptionFile, "");
    EXPECT_EQ(d.serialMuxDelay, 25);
    EXPECT_EQ(d.demoMode, 0);
    EXPECT_EQ(d.serialMuxComMode, 1);
}

TEST_F(RegistryParameters, PerInterfaceBitsAndTheFileName) {
    SetAll();
    FakeEepromTransport one, two;
    Opened(one, 1);
    Opened(two, 2);
    expectError(one, {0, 0});
    EXPECT_EQ(one.ulvarDelay, 150u);
    // A control mode of 0xFF reads as 3 for interface 1.
    EXPECT_EQ(one.ulvarControlMode, 3u);
    EXPECT_EQ(one.serialMuxDelay, 30);
    // Demo mode 2 has only bit 1 set: interface 2 reads 1 and interface 1 reads 0.
    EXPECT_EQ(one.demoMode, 0);
    EXPECT_EQ(two.demoMode, 1);
    // Com mode 2 gives the opposite: interface 1 reads 1 and interface 2 reads 0.
    EXPECT_EQ(one.serialMuxComMode, 1);
    EXPECT_EQ(two.serialMuxComMode, 0);
    EXPECT_STREQ(two.sensorDescriptionFile, "c:\\sensors\\two.ini");
    // Interface 1 falls back on the plain name; others do not.
    EXPECT_STREQ(one.sensorDescriptionFile, "c:\\sensors\\plain.ini");
    FakeEepromTransport three;
    Opened(three, 3);
    EXPECT_STREQ(three.sensorDescriptionFile, "");
    // Interface 3 has no OE3 name and no fallback, so its open records level 5, code 305, while
    // interface 1 records none.
    expectError(three, {5, 305});
}

TEST_F(RegistryParameters, MissingValuesAndLimits) {
    CreateKey();
    SetDword("MUX-Quelto Delay time", 0);
    FakeEepromTransport d;
    Opened(d, 1);
    expectError(d, {5, 305});
    // A delay of 0 is raised to 1, and so is -20 when the same device is opened again, since -20
    // is stored as a large unsigned DWORD.
    EXPECT_EQ(d.serialMuxDelay, 1);
    SetDword("MUX-Quelto Delay time", static_cast<uint32_t>(-20));
    Opened(d, 1);
    EXPECT_EQ(d.serialMuxDelay, 1);
    EXPECT_EQ(d.ulvarDelay, 200u);
    EXPECT_EQ(d.serialMuxComMode, 1);
}

TEST_F(RegistryParameters, ALongFileNameIsCutAndTerminated) {
    CreateKey();
    const std::string longName(300, 'x');
    SetText("Ext Sensor Desc file name OE4", longName);
    FakeEepromTransport d;
    // Filling the buffer with 'y' first makes the comparison fail unless the open writes a
    // terminator after the 255 kept characters.
    std::memset(d.sensorDescriptionFile, 'y', sizeof d.sensorDescriptionFile);
    Opened(d, 4);
    EXPECT_EQ(std::string(d.sensorDescriptionFile), longName.substr(0, 255));
}

}  // namespace
