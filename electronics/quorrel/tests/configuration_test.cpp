/*
 * Exercises how the device builds, checks and changes its hardware configuration, using
 * FakeEepromTransport to hand out board images that ImageBuilder seals or spoils, one per EEPROM
 * address. ReadConfiguration builds a QuorrelConfiguration record from those images and can copy
 * it out. GetConfigurationFlags, ApplyConfiguration, GetConfigurationImage and GetSerialNumber
 * then work on that record. The HWConfig_ calls change multiplexer settings, revision-pixel
 * records or a temporary sensor image, and the test checks what they write back to the fake
 * EEPROMs. Each expected failure is checked through the error record's level, code and info, and
 * two parameterized suites run tables of read and apply cases.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "configuration_index.h"
#include "eeprom_fakes.h"
#include "serial_mux.h"

using namespace quorrel;

namespace {

// Bundles the error record's three fields so one table entry can hold a whole expected error; the
// defaulted == compares them member by member.
struct Triple {
    int32_t level, code, info;
    friend bool operator==(const Triple&, const Triple&) = default;
};
// Lets gtest print a mismatching Triple as its three numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Triple& t) {
    return out << "{" << t.level << ", " << t.code << ", " << t.info << "}";
}
// Reads level, code and info through GetErrorRecord at the moment of the call. kNone is what the
// tests expect after each call that succeeds.
Triple recordOf(CNorvikDevice& d) { return {d.GetErrorRecord()->level, d.GetErrorRecord()->code, d.GetErrorRecord()->info}; }
constexpr Triple kNone{0, 0, 0};

// Expected in every channel slot of the record past channelCount, in each array the tests check.
constexpr int32_t kUnset = -1;  // 0xFFFFFFFF
// Every successful read in kReadCases reports these flags. Cases add QUORREL_CONFIG_MULTIPLEXER
// and one more bit, counting up from QUORREL_CONFIG_SAME_AS_CHANNEL0, for each further channel
// whose sensor matches channel 0. For example, four identical channels expect 0xE shifted by it on
// top of the base bit, giving four bits in all.
constexpr int32_t kBaseFlags = QUORREL_CONFIG_INTERFACE_READ | QUORREL_CONFIG_FRONT_END_READ |
                               QUORREL_CONFIG_CHANNELS_FILLED | 1 << QUORREL_CONFIG_SAME_AS_CHANNEL0;
// Fields are used as code, pixels, rows and word4 (see expectSingleChannel): code 16, 2048 pixels,
// one row, word4 1.
constexpr SensorBlock kSimulatedSensor{16, 2048, 1, 1};

class Configuration : public QuorrelTest {
protected:
    // The configuration index is built before any device is made. mkdtemp replaces the trailing
    // X's in place, which is why tmpl is a writable array. If it fails, the ASSERT ends SetUp and
    // dir_ stays empty.
    void SetUp() override {
        QuorrelTest::SetUp();
        BuildConfigurationIndex();
        char tmpl[] = "/tmp/quorrel_configuration_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // Deletes the temporary directory together with any sensor.ini written into it, before the
        // base fixture tears down.
        std::filesystem::remove_all(dir_);
        QuorrelTest::TearDown();
    }

    // The simulated electronics' boards: interface 10, front end 3 and the
    // eight-channel multiplexer board with the simulated sensor on four channels.
    static void ServeSimulated(FakeEepromTransport& d) {
        // Serials 101, 102 and 103 are what ImagesAndSerialNumbers later expects from boards 1, 2
        // and 3.
        d.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(10).Serial(101).Seal());
        d.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Serial(102).Seal());
        d.Serve(kMultiplexerEepromAddress,
                ImageBuilder::Multiplexer(5, 2, {kSimulatedSensor, kSimulatedSensor, kSimulatedSensor, kSimulatedSensor})
                    .Serial(103)
                    .Seal());
    }

    // Always writes the same sensor.ini in dir_, replacing an earlier one. Binary mode keeps the
    // "\n" separators byte for byte.
    std::string WriteFile(const std::string& content) {
        const std::string path = dir_ + "/sensor.ini";
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string dir_;
};

// One row of the read table: how the EEPROMs are served, and what ReadConfiguration, the error
// record and GetConfigurationFlags must give.
struct ReadCase {
    const char* what;
    // Fills the fake EEPROMs before the read; a board it does not serve does not answer.
    std::function<void(FakeEepromTransport&)> serve;
    // Expected from both ReadConfiguration and GetConfigurationFlags.
    bool result;
    Triple error;
    // Only compared when result is true; a failed case expects flags of 0.
    int32_t flags;  // when built
    // May be nullptr; it runs only after a successful read, on the device's stored record.
    std::function<void(FakeEepromTransport&)> check;
};
// Makes gtest name each parameter by its description.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.what; }

// Serves an interface of type 6 whose serial multiplexer type and port/model bytes default to
// 0xFF. The front-end image is passed in finished, so a case can hand in a spoiled one.
void serveFrontEnd(FakeEepromTransport& d, const ImageBuilder& frontEnd, uint8_t serialMux = 0xFF,
                   uint8_t portModel = 0xFF) {
    d.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6, serialMux, portModel).Seal());
    d.Serve(kFrontEndEepromAddress, frontEnd);
}

// Checks a record built from a front end alone: interface 6, mark -100, no multiplexer, one
// channel taken from s, and sensor code and word4 unset in slots 1 to 15.
void expectSingleChannel(FakeEepromTransport& d, SensorBlock s) {
    const QuorrelConfiguration& c = d.configuration;
    EXPECT_EQ(c.interfaceType, 6);
    EXPECT_EQ(c.mark, -100);
    EXPECT_EQ(c.multiplexerType, 0);
    EXPECT_EQ(c.channelCount, 1);
    EXPECT_EQ(c.sensorCode[0], s.code);
    EXPECT_EQ(c.pixelCount[0], s.pixels);
    EXPECT_EQ(c.rows[0], s.rows);
    EXPECT_EQ(c.sensorWord4[0], s.word4);
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(c.sensorCode[i], kUnset) << i;
        EXPECT_EQ(c.sensorWord4[i], kUnset) << i;
    }
}

// A dropped revision record leaves bytes 46 to 79 of the stored front-end image at 0xFF and no
// revision pixels reported.
void expectNoRevisionRecord(FakeEepromTransport& d) {
    for (size_t i = 46; i < 80; ++i) EXPECT_EQ(d.frontEndImage[i], 0xFF) << i;
    EXPECT_FALSE(d.HasRevisionPixels(0));
    EXPECT_FALSE(d.IsRevisionPixelEnabled());
}

// Failing cases carry nullptr checks and flags 0. The first case shows that a front end served
// with rows 0 comes back with rows 1 and the rest of its sensor block unchanged.
const ReadCase kReadCases[] = {
    {"front end alone",
     [](FakeEepromTransport& d) { serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, {16, 2048, 0, 1}).Seal()); }, true,
     kNone, kBaseFlags, [](FakeEepromTransport& d) { expectSingleChannel(d, {16, 2048, 1, 1}); }},
    {"interface byte 18 of 9 names no serial multiplexer",
     [](FakeEepromTransport& d) { serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal(), 9, 0x21); },
     true, kNone, kBaseFlags,
     [](FakeEepromTransport& d) {
         // Type 9 with port/model 0x21 does not make a multiplexer: the read keeps one channel,
         // and both bytes read back as 0xFF in the stored interface image.
         expectSingleChannel(d, kSimulatedSensor);
         EXPECT_EQ(d.interfaceImage[kSerialMuxTypeOffset], 0xFF);
         EXPECT_EQ(d.interfaceImage[kSerialMuxPortModelOffset], 0xFF);
     }},
    {"version 2 multiplexer board with sensor 7",
     [](FakeEepromTransport& d) {
         // Both channels are served with sensor 7, rows 3 and word4 9, yet the record below
         // expects rows 1 and word4 1 on each. Because the two match, flag bit 9 is expected.
         serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
         d.Serve(kMultiplexerEepromAddress, ImageBuilder::Multiplexer(5, 2, {{7, 1044, 3, 9}, {7, 1044, 3, 9}}).Seal());
     },
     true, kNone, kBaseFlags | QUORREL_CONFIG_MULTIPLEXER | 1 << 9,
     [](FakeEepromTransport& d) {
         EXPECT_EQ(d.configuration.multiplexerType, 5);
         EXPECT_EQ(d.configuration.channelCount, 2);
         for (int i : {0, 1}) {
             EXPECT_EQ(d.configuration.sensorCode[i], 7);
             EXPECT_EQ(d.configuration.rows[i], 1);
             EXPECT_EQ(d.configuration.sensorWord4[i], 1);
         }
     }},
    {"version 1 multiplexer board with sensor 7",
     [](FakeEepromTransport& d) {
         // With version 1 the channels differ: sensor 7 keeps rows 3 but gets word4 64 instead of
         // the served 9, while sensor 16 gets rows 1 and word4 1. No matching-channel bit is
         // expected.
         serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
         d.Serve(kMultiplexerEepromAddress, ImageBuilder::Multiplexer(5, 1, {{7, 1044, 3, 9}, {16, 2048, 3, 9}}).Seal());
     },
     true, kNone, kBaseFlags | QUORREL_CONFIG_MULTIPLEXER,
     [](FakeEepromTransport& d) {
         EXPECT_EQ(d.configuration.rows[0], 3);
         EXPECT_EQ(d.configuration.sensorWord4[0], 64);
         EXPECT_EQ(d.configuration.rows[1], 1);
         EXPECT_EQ(d.configuration.sensorWord4[1], 1);
     }},
    {"two-channel board",
     [](FakeEepromTransport& d) {
         // Channel 1 has 256 pixels against 2048 on channel 0, so no extra matching bit is
         // expected; slots 2 to 15 stay unset in all four arrays.
         serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
         d.Serve(kMultiplexerEepromAddress, ImageBuilder::Multiplexer(6, 2, {kSimulatedSensor, {16, 256, 1, 1}}).Seal());
     },
     true, kNone, kBaseFlags | QUORREL_CONFIG_MULTIPLEXER,
     [](FakeEepromTransport& d) {
         EXPECT_EQ(d.configuration.channelCount, 2);
         EXPECT_EQ(d.configuration.pixelCount[0], 2048);
         EXPECT_EQ(d.configuration.pixelCount[1], 256);
         for (int i = 2; i < 16; ++i) {
             EXPECT_EQ(d.configuration.sensorCode[i], kUnset) << i;
             EXPECT_EQ(d.configuration.pixelCount[i], kUnset) << i;
             EXPECT_EQ(d.configuration.rows[i], kUnset) << i;
             EXPECT_EQ(d.configuration.sensorWord4[i], kUnset) << i;
         }
     }},
    {"front end of another type than 10 with a record",
     [](FakeEepromTransport& d) {
         // A revision record on a front end of type 9 is ignored; the read still succeeds with the
         // base flags.
         serveFrontEnd(d, ImageBuilder::FrontEnd(9, 2, kSimulatedSensor, 1000).Revision(true, {5}).Seal());
     },
     true, kNone, kBaseFlags, expectNoRevisionRecord},
    {"revision record with a wrong CRC",
     [](FakeEepromTransport& d) {
         // This record and the one of data length 173 are dropped without failing the read.
         serveFrontEnd(d, ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 1000).Revision(true, {5}, 8, false).Seal());
     },
     true, kNone, kBaseFlags, expectNoRevisionRecord},
    {"revision record of data length 173",
     [](FakeEepromTransport& d) {
         serveFrontEnd(d, ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 1000).Revision(true, {5}, 173).Seal());
     },
     true, kNone, kBaseFlags, expectNoRevisionRecord},
    {"valid revision record",
     [](FakeEepromTransport& d) {
         // Pixels are listed in stored order, each followed by ", ". HasRevisionPixels is true for
         // 2 and false for 1 with this board-borne record.
         serveFrontEnd(d, ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 1000).Revision(true, {5, 4000, 300}).Seal());
     },
     true, kNone, kBaseFlags,
     [](FakeEepromTransport& d) {
         EXPECT_TRUE(d.HasRevisionPixels(2));
         EXPECT_FALSE(d.HasRevisionPixels(1));
         EXPECT_TRUE(d.IsRevisionPixelEnabled());
         std::string text;
         EXPECT_EQ(*d.GetRevisionPixelText(&text), "Revision pixel(s): 5, 4000, 300, ");
     }},
    {"bad interface checksum",
     [](FakeEepromTransport& d) {
         // A spoiled interface image and a front-end image at the interface address give the same
         // triple, {4, 303, 828}.
         d.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6).Spoil());
         d.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
     },
     false, {4, 303, 828}, 0, nullptr},
    {"front-end image in the interface EEPROM",
     [](FakeEepromTransport& d) {
         // Type checking rejects the right checksum on the wrong board.
         d.Serve(kInterfaceEepromAddress, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
         d.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
     },
     false, {4, 303, 828}, 0, nullptr},
    {"bad front-end checksum",
     [](FakeEepromTransport& d) { serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Spoil()); }, false,
     {4, 303, 829}, 0, nullptr},
    {"front-end EEPROM that does not answer",
     [](FakeEepromTransport& d) { d.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6).Seal()); }, false,
     {4, 303, 829}, 0, nullptr},
    {"bad multiplexer checksum",
     [](FakeEepromTransport& d) {
         // Front-end failures report info 829 whether the image is spoiled or absent; a spoiled
         // multiplexer image reports 830.
         serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
         d.Serve(kMultiplexerEepromAddress, ImageBuilder::Multiplexer(5, 2, {kSimulatedSensor}).Spoil());
     },
     false, {4, 303, 830}, 0, nullptr},
    {"serial multiplexers named by interface byte 18 get their drivers",
     [](FakeEepromTransport& d) { serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal(), 7, 0x21); },
     true, kNone,
     kBaseFlags | QUORREL_CONFIG_MULTIPLEXER | 0xE << QUORREL_CONFIG_SAME_AS_CHANNEL0,
     [](FakeEepromTransport& d) {
         // Type 7 with 0x21 gives four channels and a CMUX_Quelto driver that the read leaves
         // closed; 0xE plus the base bit gives four matching bits.
         EXPECT_EQ(d.configuration.multiplexerType, 7);
         EXPECT_EQ(d.configuration.channelCount, 4);
         ASSERT_NE(dynamic_cast<CMUX_Quelto*>(d.muxControl.driver), nullptr);
         EXPECT_FALSE(d.muxControl.driver->IsOpen()) << "opened when the configuration is taken over";
     }},
    {"the rotating multiplexer",
     [](FakeEepromTransport& d) { serveFrontEnd(d, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal(), 10, 0x13); },
     true, kNone, kBaseFlags | QUORREL_CONFIG_MULTIPLEXER | 0x6 << QUORREL_CONFIG_SAME_AS_CHANNEL0,
     [](FakeEepromTransport& d) {
         // Type 10 with 0x13 gives three channels and a CMUX_FO driver, matching the 0x6 bits plus
         // the base bit.
         EXPECT_EQ(d.configuration.channelCount, 3);
         ASSERT_NE(dynamic_cast<CMUX_FO*>(d.muxControl.driver), nullptr);
     }},
};

class ReadingConfiguration : public Configuration, public ::testing::WithParamInterface<ReadCase> {};

// Each case reads into a local record, then compares the error record and the flags, and on
// success the copy against device.configuration.
TEST_P(ReadingConfiguration, BuildsTheRecordFromTheImages) {
    const ReadCase& c = GetParam();
    FakeEepromTransport device;
    c.serve(device);
    QuorrelConfiguration out;
    // Cleared first so memcmp below compares against known bytes in out, including any it does not
    // write.
    std::memset(&out, 0, sizeof out);
    EXPECT_EQ(device.ReadConfiguration(&out, false, false), c.result);
    EXPECT_EQ(recordOf(device), c.error);
    // -5 proves GetConfigurationFlags writes 0 when it fails instead of leaving the value.
    int flags = -5;
    EXPECT_EQ(device.GetConfigurationFlags(&flags), c.result);
    EXPECT_EQ(flags, c.result ? c.flags : 0);
    // A failed read stops here; the copy and the check are not examined.
    if (!c.result) return;
    EXPECT_EQ(std::memcmp(&out, &device.configuration, sizeof out), 0);
    if (c.check) c.check(device);
}

INSTANTIATE_TEST_SUITE_P(Images, ReadingConfiguration, ::testing::ValuesIn(kReadCases));

// The first read passes nullptr, so it only builds the stored record. Once every EEPROM is
// cleared, a read without rebuild still copies the old four-channel record, but a forced rebuild
// fails. After that, GetConfigurationFlags fails and writes 0, and nullptr is refused; the last
// error seen is {5, 505, 0}.
TEST_F(Configuration, ARecordOnceBuiltIsCopiedUntilARebuildIsAsked) {
    FakeEepromTransport device;
    ServeSimulated(device);
    ASSERT_TRUE(device.ReadConfiguration(nullptr, false, false));
    EXPECT_EQ(device.configuration.channelCount, 4);
    device.eeprom.clear();
    QuorrelConfiguration out;
    ASSERT_TRUE(device.ReadConfiguration(&out, false, false));
    EXPECT_EQ(out.channelCount, 4);
    EXPECT_FALSE(device.ReadConfiguration(&out, true, false));
    int flags = 1;
    EXPECT_FALSE(device.GetConfigurationFlags(&flags));
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(device.GetConfigurationFlags(nullptr));
    EXPECT_EQ(recordOf(device), (Triple{5, 505, 0}));
}

// A forced rebuild from a front end without a revision record clears the pixels and the enable
// state left by the previous build, and the text becomes "none ,".
TEST_F(Configuration, ARebuildWithoutARecordClearsWhatTheLastOneSet) {
    FakeEepromTransport device;
    serveFrontEnd(device, ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 1000).Revision(true, {5}).Seal());
    ASSERT_TRUE(device.ReadConfiguration(nullptr, false, false));
    ASSERT_TRUE(device.HasRevisionPixels(2));
    serveFrontEnd(device, ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 1000).Seal());
    ASSERT_TRUE(device.ReadConfiguration(nullptr, true, false));
    EXPECT_FALSE(device.HasRevisionPixels(0));
    EXPECT_FALSE(device.IsRevisionPixelEnabled());
    std::string text;
    EXPECT_EQ(*device.GetRevisionPixelText(&text), "Revision pixel(s): none ,");
}

// A driver installed before the read is kept (same pointer) and configured: 0x25 carries model 2
// in its high nibble, while delay 40 and reply mode 0 come from the device's fields. The driver's
// three channels decide channelCount, each copies the front end's 2048 pixels, and flags gain bits
// 9 and 10 for channels 1 and 2. No multiplexer EEPROM is served, so that image stays 0xFF.
TEST_F(Configuration, SerialMultiplexerTakesItsModelDelayReplyModeAndChannels) {
    FakeEepromTransport device;
    std::vector<std::string> calls;
    auto* driver = new FakeMuxDriver(&calls);
    driver->channelCount = 3;
    device.muxControl.driver = driver;
    device.serialMuxDelay = 40;
    device.serialMuxComMode = 0;
    serveFrontEnd(device, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal(), 7, 0x25);
    ASSERT_TRUE(device.ReadConfiguration(nullptr, false, false));
    EXPECT_EQ(calls, (std::vector<std::string>{"SetModel 2", "SetDelay 40", "SetWaitForReply 0"}));
    EXPECT_EQ(device.muxControl.driver, driver);
    const QuorrelConfiguration& c = device.configuration;
    EXPECT_EQ(c.multiplexerType, 7);
    EXPECT_EQ(c.channelCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.pixelCount[i], 2048);
    EXPECT_EQ(c.pixelCount[3], kUnset);
    int flags = 0;
    ASSERT_TRUE(device.GetConfigurationFlags(&flags));
    EXPECT_EQ(flags, kBaseFlags | QUORREL_CONFIG_MULTIPLEXER | 1 << 9 | 1 << 10);
    for (size_t i = 0; i < kImageSize; ++i) ASSERT_EQ(device.multiplexerImage[i], 0xFF) << i;
}

TEST_F(Configuration, SensorDescribedByFile) {
    FakeEepromTransport device;
    // Sensor code 128 with 0 pixels on the front end needs a description file; without one the
    // read fails with {4, 311, 851}.
    serveFrontEnd(device, ImageBuilder::FrontEnd(3, 2, {128, 0, 1, 1}).Seal());
    // Without its file.
    EXPECT_FALSE(device.ReadConfiguration(nullptr, false, false));
    EXPECT_EQ(recordOf(device), (Triple{4, 311, 851}));
    EXPECT_FALSE(device.HasRevisionPixels(1));

    std::string path = WriteFile(
        "[GENERAL]\nVERSION=2000\nSENSOR_TECH=3\n[SENSOR_PARAMETER]\nSENSOR_SIZE=640\nREVISION_PIXEL_1=12\n"
        "[INTEGRATIONTIME_PARAMETER]\nN=11\nPAR_A0=1\nPAR_A1=2\nPAR_A2=3\nPAR_A3=4\nPAR_A4=5\nPAR_A5=6\nPAR_A6=7\n"
        "PAR_A7=8\nPAR_A8=9\nPAR_A9=2.9\nPAR_A10=64\n");
    // Each '/' becomes '\' before the path is stored in the device's fixed buffer.
    for (char& ch : path)
        if (ch == '/') ch = '\\';
    std::strcpy(device.sensorDescriptionFile, path.c_str());
    // Clears the level left by the failed read before the rebuild.
    device.GetErrorRecord()->level = 0;
    ASSERT_TRUE(device.ReadConfiguration(nullptr, true, false));
    // 640 pixels come from SENSOR_SIZE, technology 3 from SENSOR_TECH, and sensorParameters[8]
    // from PAR_A8=9. Revision pixel 12 comes from REVISION_PIXEL_1 and counts under
    // HasRevisionPixels(1).
    EXPECT_EQ(device.configuration.pixelCount[0], 640);
    EXPECT_EQ(device.configuration.rows[0], 2);
    EXPECT_EQ(device.configuration.sensorWord4[0], 64);
    EXPECT_EQ(device.sensorTechnology, 3);
    EXPECT_DOUBLE_EQ(device.sensorParameters[8], 9.0);
    EXPECT_TRUE(device.HasRevisionPixels(1));
    EXPECT_TRUE(device.IsRevisionPixelEnabled());
    std::string text;
    EXPECT_EQ(*device.GetRevisionPixelText(&text), "Revision pixel(s): 12, ");
}

// One row of the apply table: how the EEPROMs are served, an edit to the record read from them,
// and the expected error, where kNone means ApplyConfiguration must return true.
struct ApplyCase {
    const char* what;
    std::function<void(FakeEepromTransport&)> serve;  // then the record is read
    std::function<void(QuorrelConfiguration&)> change;
    Triple error;  // kNone: taken over
    std::function<void(FakeEepromTransport&)> check;
};
std::ostream& operator<<(std::ostream& out, const ApplyCase& c) { return out << c.what; }

// A front end of the type and pixel clock with a sensor described by file, which needs no supported key.
std::function<void(FakeEepromTransport&)> describedFrontEnd(uint16_t type, uint16_t kHz, uint16_t interfaceType = 6) {
    // Captures by value so the lambda outlives this call inside the static table. The front end
    // holds sensor 16 with 2048 pixels, and the cases then edit channel 0.
    return [=](FakeEepromTransport& d) {
        d.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(interfaceType).Seal());
        d.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(type, 2, {16, 2048, 1, 1}, kHz).Seal());
    };
}
// Sensor 128 with 700 pixels on channel 0 is accepted for front ends 3, 6, 9, 10 and 11 in the
// table below.
void describedByFile(QuorrelConfiguration& c) {
    c.sensorCode[0] = 128;
    c.pixelCount[0] = 700;
}
// In every clock case the pixel clock is the base clock divided by the divider, e.g. 24000000 /
// 128 = 187500. For front ends 9 to 11 the divider is 32000 divided by the kHz: 2000 kHz gives 16,
// and 100 kHz gives 320.
std::function<void(FakeEepromTransport&)> clocks(uint32_t base, int32_t divider, uint32_t pixelClock) {
    return [=](FakeEepromTransport& d) {
        EXPECT_EQ(d.baseClock, base);
        EXPECT_EQ(d.clockDivider, divider);
        EXPECT_EQ(d.pixelClock, pixelClock);
    };
}
// Front end 3 without a pixel clock on the given interface; hardwareWord is set before the record
// is read and applied.
std::function<void(FakeEepromTransport&)> rowsOnInterface(uint16_t interfaceType, uint16_t hardware = 0) {
    return [=](FakeEepromTransport& d) {
        describedFrontEnd(3, 0, interfaceType)(d);
        d.hardwareWord = hardware;
    };
}
// Asks for two rows on channel 0 of a file-described sensor.
void twoRows(QuorrelConfiguration& c) {
    describedByFile(c);
    c.rows[0] = 2;
}
// The simulated set: interface 10, front end 3, and a version 2 multiplexer of type 5 carrying the
// given sensor blocks.
void simulatedBoard(FakeEepromTransport& d, std::initializer_list<SensorBlock> blocks) {
    d.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(10).Seal());
    d.Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
    d.Serve(kMultiplexerEepromAddress, ImageBuilder::Multiplexer(5, 2, blocks).Seal());
}
// Sets both fields to -2. The cases using it expect every channel's sensor to come from the board
// images, and they fail when those images mix sensors.
void fromImages(QuorrelConfiguration& c) { c.sensorCode[0] = c.pixelCount[0] = -2; }

// The table also pins the error codes. An unknown front end or a key missing from the table gives
// 825, and front end 10 without a pixel clock gives 20. Two rows are refused with info 833: code
// 505 when the sensor lacks rows, and code 310 when the interface does not allow them. Interfaces
// 6 and 7 accept two rows, and interface 4 does only from hardware 1020 up.
const ApplyCase kApplyCases[] = {
    {"simulated combination", [](FakeEepromTransport& d) { simulatedBoard(d, {kSimulatedSensor, kSimulatedSensor}); },
     nullptr, kNone,
     [](FakeEepromTransport& d) {
         // Although the board image lists two blocks, muxControl takes kind 5 with 8 channels, and
         // all 16 record slots carry sensor 16.
         clocks(24000000, 128, 187500)(d);
         EXPECT_EQ(d.muxControl.kind, 5);
         EXPECT_EQ(d.muxControl.channelCount, 8);
         for (int i = 0; i < 16; ++i) EXPECT_EQ(d.configuration.sensorCode[i], 16);
     }},
    {"simulated board asked from its images",
     [](FakeEepromTransport& d) { simulatedBoard(d, {kSimulatedSensor, {16, 256, 1, 1}, {1, 256, 1, 1}}); },
     fromImages, kNone,
     [](FakeEepromTransport& d) {
         // Channel 2 takes sensor 1 and channel 1 takes 256 pixels from their blocks; slot 8, past
         // the served blocks, stays unset.
         EXPECT_EQ(d.configuration.sensorCode[2], 1);
         EXPECT_EQ(d.configuration.pixelCount[1], 256);
         EXPECT_EQ(d.configuration.sensorCode[8], kUnset);
     }},
    {"mixed sensors on a board",
     [](FakeEepromTransport& d) { simulatedBoard(d, {kSimulatedSensor, {7, 1044, 1, 64}}); }, fromImages,
     {5, 505, 825}, nullptr},
    {"key not in the table", describedFrontEnd(3, 0, 10),
     [](QuorrelConfiguration& c) { c.sensorCode[0] = 16; }, {5, 505, 825}, nullptr},
    {"front end 3", describedFrontEnd(3, 0), describedByFile, kNone, clocks(24000000, 128, 187500)},
    {"front end 6", describedFrontEnd(6, 0), describedByFile, kNone, clocks(24000000, 32, 750000)},
    {"front end 9 at 2000 kHz", describedFrontEnd(9, 2000), describedByFile, kNone, clocks(32000000, 16, 2000000)},
    {"front end 10 at 100 kHz", describedFrontEnd(10, 100), describedByFile, kNone, clocks(32000000, 320, 100000)},
    {"front end 11 at 8000 kHz", describedFrontEnd(11, 8000), describedByFile, kNone, clocks(32000000, 4, 8000000)},
    {"front end 10 without a pixel clock", describedFrontEnd(10, 0), describedByFile, {5, 505, 20}, nullptr},
    {"unknown front end", describedFrontEnd(4, 0), describedByFile, {5, 505, 825}, nullptr},
    {"unknown multiplexer type", describedFrontEnd(3, 0),
     [](QuorrelConfiguration& c) {
         // A multiplexer type of 8 is refused with {5, 505, 3}.
         describedByFile(c);
         c.multiplexerType = 8;
     },
     {5, 505, 3}, nullptr},
    {"sensor not in the table", describedFrontEnd(3, 0), [](QuorrelConfiguration& c) { c.sensorCode[0] = 27; },
     {5, 505, 801}, nullptr},
    {"sensor code -3", describedFrontEnd(3, 0), [](QuorrelConfiguration& c) { c.sensorCode[0] = -3; }, {5, 505, 801},
     nullptr},
    {"pixel count the sensor lacks", describedFrontEnd(3, 0, 10),
     [](QuorrelConfiguration& c) { c.pixelCount[0] = 1024; }, {5, 505, 802}, nullptr},
    {"pixel count -3", describedFrontEnd(3, 0), [](QuorrelConfiguration& c) { c.pixelCount[0] = -3; }, {5, 505, 802},
     nullptr},
    {"rows above 1 for a sensor without them", describedFrontEnd(3, 0, 10),
     [](QuorrelConfiguration& c) { c.rows[0] = 2; }, {5, 505, 833}, nullptr},
    {"rows above 1 on interface 6", rowsOnInterface(6), twoRows, kNone, nullptr},
    {"rows above 1 on interface 7", rowsOnInterface(7), twoRows, kNone, nullptr},
    {"rows above 1 on interface 4 of hardware 1020", rowsOnInterface(4, 1020), twoRows, kNone, nullptr},
    {"rows above 1 on interface 4 of hardware 1019", rowsOnInterface(4, 1019), twoRows, {5, 310, 833}, nullptr},
    {"rows above 1 on interface 10", rowsOnInterface(10), twoRows, {5, 310, 833}, nullptr},
};

class ApplyingConfiguration : public Configuration, public ::testing::WithParamInterface<ApplyCase> {};

// The read must succeed before the edit. The return value is checked against whether kNone is
// expected, and the error record is compared in both cases, so a success must leave no error
// behind.
TEST_P(ApplyingConfiguration, ChecksAndTakesTheRecordOver) {
    const ApplyCase& c = GetParam();
    FakeEepromTransport device;
    c.serve(device);
    QuorrelConfiguration config;
    ASSERT_TRUE(device.ReadConfiguration(&config, false, false));
    if (c.change) c.change(config);
    EXPECT_EQ(device.ApplyConfiguration(&config), c.error == kNone);
    EXPECT_EQ(recordOf(device), c.error);
    if (c.check) c.check(device);
}

INSTANTIATE_TEST_SUITE_P(Records, ApplyingConfiguration, ::testing::ValuesIn(kApplyCases));

// Runs once with a driver whose Open succeeds and once with one that returns 5. Open is called
// through CNorvikDevice to skip FakeEepromTransport's own version.
TEST_F(Configuration, ApplyingOpensTheSerialDriverOnItsPortOrClosesIt) {
    for (int openResult : {0, 5}) {
        SCOPED_TRACE(openResult);
        FakeEepromTransport device;
        device.CNorvikDevice::Open(3, 6, 0, 0, 0, nullptr);
        std::vector<std::string> calls;
        auto* driver = new FakeMuxDriver(&calls);
        driver->openResult = openResult;
        device.muxControl.driver = driver;
        describedFrontEnd(3, 0)(device);
        // Replaces the interface image served just before with one naming multiplexer 7 and 0x3B:
        // port 11 in the low nibble and model 3 in the high one, as the "Open 11 3" call and
        // muxControl.model show.
        device.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6, 7, 0x3B).Seal());
        QuorrelConfiguration config;
        ASSERT_TRUE(device.ReadConfiguration(&config, false, false));
        describedByFile(config);
        // Drops the calls made during the read so only ApplyConfiguration's are compared.
        calls.clear();
        EXPECT_EQ(device.ApplyConfiguration(&config), openResult == 0);
        if (openResult == 0) {
            EXPECT_EQ(calls, std::vector<std::string>{"Open 11 3"});
            EXPECT_EQ(device.muxControl.model, 3);
            EXPECT_EQ(device.muxControl.channelCount, 4);
        } else {
            // A failed Open is followed by Close, and apply fails with {5, 512, 0x1000005}.
            EXPECT_EQ(calls, (std::vector<std::string>{"Open 11 3", "Close"}));
            EXPECT_EQ(recordOf(device), (Triple{5, 512, 0x1000005}));
        }
    }

    // With no serial multiplexer named, applying closes an installed driver. A null record is
    // refused with {5, 505, 0}.
    FakeEepromTransport device;
    std::vector<std::string> calls;
    device.muxControl.driver = new FakeMuxDriver(&calls);
    describedFrontEnd(3, 0)(device);
    QuorrelConfiguration config;
    ASSERT_TRUE(device.ReadConfiguration(&config, false, false));
    describedByFile(config);
    ASSERT_TRUE(device.ApplyConfiguration(&config));
    EXPECT_EQ(calls, std::vector<std::string>{"Close"});
    EXPECT_FALSE(device.ApplyConfiguration(nullptr));
    EXPECT_EQ(recordOf(device), (Triple{5, 505, 0}));
}

TEST_F(Configuration, ATemporarySensorChangeRebuildsFromTheStoredImagesOnly) {
    FakeEepromTransport device;
    ServeSimulated(device);
    ASSERT_TRUE(device.ReadConfiguration(nullptr, false, false));
    const auto eepromBefore = device.eeprom;
    uint8_t storedBefore[kImageSize];
    std::memcpy(storedBefore, device.frontEndImage, kImageSize);

    uint8_t big[257] = {};
    // A length of 257 is refused before anything is stored, so the front-end image stays byte for
    // byte as read.
    EXPECT_FALSE(device.HWConfig_ChangeSensorParamsTemp(kFrontEndEepromAddress, 257, big));
    EXPECT_EQ(recordOf(device), (Triple{5, 505, 0}));
    EXPECT_EQ(std::memcmp(storedBefore, device.frontEndImage, kImageSize), 0);
    // A negative length, null data and address 0xA2 are each refused as well.
    for (auto [address, length, data] : {std::tuple{0xA0, -1, big}, {0xA0, 10, nullptr}, {0xA2, 256, big}})
        EXPECT_FALSE(device.HWConfig_ChangeSensorParamsTemp(address, length, data)) << address;

    ImageBuilder changed = ImageBuilder::Multiplexer(5, 2, {{16, 256, 1, 1}, {16, 256, 1, 1}}).Seal();
    device.eeprom.erase(kMultiplexerEepromAddress);  // still probed, never read
    device.eeprom[kMultiplexerEepromAddress] = eepromBefore.at(kMultiplexerEepromAddress);
    // The new multiplexer image rebuilds the record with two 256-pixel channels, without writing
    // any EEPROM or changing the served images.
    ASSERT_TRUE(device.HWConfig_ChangeSensorParamsTemp(kMultiplexerEepromAddress, 256, changed.bytes.data()));
    EXPECT_EQ(device.configuration.channelCount, 2);
    EXPECT_EQ(device.configuration.pixelCount[0], 256);
    EXPECT_TRUE(device.writtenAddresses.empty());
    EXPECT_EQ(device.eeprom, eepromBefore);

    // An image without a valid checksum fails the rebuild.
    ImageBuilder spoiled = ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Spoil();
    // The rebuild checks the checksum of a handed-in image the same way a read does, and fails
    // with {4, 303, 829}.
    EXPECT_FALSE(device.HWConfig_ChangeSensorParamsTemp(kFrontEndEepromAddress, 256, spoiled.bytes.data()));
    EXPECT_EQ(recordOf(device), (Triple{4, 303, 829}));
}

TEST_F(Configuration, ImagesAndSerialNumbers) {
    FakeEepromTransport device;
    ServeSimulated(device);
    uint8_t image[kImageSize];
    // Board 2 is the front end, so its type word reads 3. Board 4 is refused. With the front-end
    // EEPROM gone, asking with the second argument true fails even for board 1.
    ASSERT_TRUE(device.GetConfigurationImage(2, false, image));  // builds the record first
    EXPECT_EQ(ReadWord(image, kTypeOffset), 3);
    EXPECT_FALSE(device.GetConfigurationImage(4, false, image));
    EXPECT_EQ(recordOf(device), (Triple{5, 505, 0}));
    device.eeprom.erase(kFrontEndEepromAddress);
    EXPECT_FALSE(device.GetConfigurationImage(1, true, image));

    FakeEepromTransport open;
    ServeSimulated(open);
    int serial = 0;
    // Before MarkOpen the call fails with {5, 504, 0}. Afterwards it reports 0xFFFF until a read
    // has loaded the boards' serials.
    EXPECT_FALSE(open.GetSerialNumber(1, &serial));
    EXPECT_EQ(recordOf(open), (Triple{5, 504, 0}));
    open.MarkOpen(true, false);
    EXPECT_TRUE(open.GetSerialNumber(3, &serial));
    EXPECT_EQ(serial, 0xFFFF) << "no board read";
    ASSERT_TRUE(open.ReadConfiguration(nullptr, false, false));
    for (auto [board, number] : {std::pair{1, 101}, {2, 102}, {3, 103}}) {
        EXPECT_TRUE(open.GetSerialNumber(board, &serial));
        EXPECT_EQ(serial, number);
    }
    EXPECT_FALSE(open.GetSerialNumber(4, &serial));
    EXPECT_EQ(recordOf(open), (Triple{5, 505, 0}));
    // After muxControl.Configure(0, 0), board 3 is refused with {5, 506, 812}.
    ASSERT_TRUE(open.muxControl.Configure(0, 0));
    EXPECT_FALSE(open.GetSerialNumber(3, &serial));
    EXPECT_EQ(recordOf(open), (Triple{5, 506, 812}));
}

TEST_F(Configuration, SerialMultiplexerSettingsInTheInterfaceEeprom) {
    FakeEepromTransport device;
    device.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6).Seal());
    int type = 0, port = 0, model = 0;
    // An interface image without serial multiplexer settings gives {5, 301, 812}.
    EXPECT_FALSE(device.HWConfig_GetMUXParams(&type, &port, &model));
    EXPECT_EQ(recordOf(device), (Triple{5, 301, 812}));

    struct Refused {
        int type, port, model;
    };
    // Refused without any write: port 16 or -1 do not fit the low nibble, models 0 and 7 are out
    // of range, and type 9 is not accepted.
    for (Refused r : {Refused{7, 16, 1}, {7, 2, 0}, {10, -1, 2}, {10, 2, 7}, {9, 2, 2}}) {
        EXPECT_FALSE(device.HWConfig_ChangeMUXParams(r.type, r.port, r.model));
        EXPECT_EQ(recordOf(device), (Triple{5, 505, 0}));
    }
    EXPECT_TRUE(device.writtenAddresses.empty());

    // Writes only the interface EEPROM. The type byte becomes 10, and the port/model byte becomes
    // 0x2C, with model 2 high and port 12 low. The checked-length word reads 20.
    ASSERT_TRUE(device.HWConfig_ChangeMUXParams(10, 12, 2));
    EXPECT_EQ(device.writtenAddresses, std::vector<int>{kInterfaceEepromAddress});
    const auto& written = device.eeprom[kInterfaceEepromAddress];
    EXPECT_EQ(written[kSerialMuxTypeOffset], 10);
    EXPECT_EQ(written[kSerialMuxPortModelOffset], 0x2C);
    EXPECT_EQ(ReadWord(written.data(), kCheckedLengthOffset), 20);
    ASSERT_TRUE(device.HWConfig_GetMUXParams(&type, &port, &model));
    EXPECT_EQ(type, 10);
    EXPECT_EQ(port, 12);
    EXPECT_EQ(model, 2);
    // All three out-pointers may be null.
    EXPECT_TRUE(device.HWConfig_GetMUXParams(nullptr, nullptr, nullptr));

    // Type 0 resets the port/model byte to 0xFF whatever port and model are passed, after which
    // reading the settings fails.
    ASSERT_TRUE(device.HWConfig_ChangeMUXParams(0, 99, 99));
    EXPECT_EQ(device.eeprom[kInterfaceEepromAddress][kSerialMuxPortModelOffset], 0xFF);
    EXPECT_FALSE(device.HWConfig_GetMUXParams(&type, &port, &model));

    // A spoiled interface fails the change with the read's {5, 303, 828}. With no EEPROM at all,
    // the code is the transport's 164.
    device.Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6).Spoil());
    EXPECT_FALSE(device.HWConfig_ChangeMUXParams(7, 1, 1));
    EXPECT_EQ(recordOf(device), (Triple{5, 303, 828}));
    device.eeprom.clear();
    EXPECT_FALSE(device.HWConfig_ChangeMUXParams(7, 1, 1));
    EXPECT_EQ(recordOf(device).code, 164) << "the transport's error";
}

class RevisionPixels : public Configuration {
protected:
    void SetUp() override {
        Configuration::SetUp();
        // Front end 10 at 1000 kHz with no revision record, read once, with 2048 transfer pixels.
        serveFrontEnd(device, ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 1000).Seal());
        ASSERT_TRUE(device.ReadConfiguration(nullptr, false, false));
        device.transferPixels = 2048;
    }
    // The pixels of the record on the board, after a rebuild from it.
    std::string OnBoard() {
        // When the record marker is 1, the CRC16 is recomputed from 0xFFFF over the stored data
        // length and must equal the stored word. The whole image must also verify. A forced
        // rebuild then reads the record back, so each call proves the write left a readable board.
        const auto& board = device.eeprom[kFrontEndEepromAddress];
        if (board[kRevisionRecordOffset] == 1) {
            uint16_t crc = 0xFFFF;
            Crc16Update(board.data() + kRevisionDataOffset, board[kRevisionLengthOffset], &crc);
            EXPECT_EQ(crc, ReadWord(board.data(), kRevisionCrcOffset));
        }
        EXPECT_TRUE(QuorrelEEPROMImage(const_cast<uint8_t*>(board.data())).VerifyImage());
        EXPECT_TRUE(device.ReadConfiguration(nullptr, true, false));
        std::string text;
        return *device.GetRevisionPixelText(&text) + (device.IsRevisionPixelEnabled() ? "on" : "off");
    }

    FakeEepromTransport device;
};

TEST_F(RevisionPixels, RoundTripThroughTheBoard) {
    // Operation 1 adds a pixel and 2 removes one. Removing from an empty list fails with info 808,
    // and adding a pixel already present fails with code 506.
    EXPECT_FALSE(device.HWConfig_SetRevisionPixel(2, 5));
    EXPECT_EQ(recordOf(device), (Triple{5, 505, 808}));

    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 5));
    EXPECT_EQ(OnBoard(), "Revision pixel(s): 5, on");
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 2047));
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 300));
    EXPECT_EQ(OnBoard(), "Revision pixel(s): 5, 2047, 300, on");
    EXPECT_FALSE(device.HWConfig_SetRevisionPixel(1, 2047));
    EXPECT_EQ(recordOf(device), (Triple{5, 506, 808}));

    // Disabling is written to the board, but the device reports enabled until the next build.
    // Repeating it writes nothing.
    ASSERT_TRUE(device.HWConfig_EnableRevisionPixel(0, false));
    EXPECT_TRUE(device.IsRevisionPixelEnabled()) << "until the next build";
    EXPECT_EQ(OnBoard(), "Revision pixel(s): 5, 2047, 300, off");
    const size_t writes = device.writtenAddresses.size();
    ASSERT_TRUE(device.HWConfig_EnableRevisionPixel(0, false));
    EXPECT_EQ(device.writtenAddresses.size(), writes);

    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(2, 2047));
    // Removing 2047 frees its slot, which the next added pixel, 9, takes before 10 and 11 are
    // appended. A sixth pixel is then refused with 808.
    EXPECT_EQ(OnBoard(), "Revision pixel(s): 5, 300, off");
    EXPECT_FALSE(device.HWConfig_SetRevisionPixel(2, 2047));
    EXPECT_EQ(recordOf(device), (Triple{5, 506, 808}));
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 9));
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 10));
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 11));
    EXPECT_EQ(OnBoard(), "Revision pixel(s): 5, 9, 300, 10, 11, off");
    EXPECT_FALSE(device.HWConfig_SetRevisionPixel(1, 12));
    EXPECT_EQ(recordOf(device), (Triple{5, 506, 808}));

    for (int pixel : {5, 9, 300, 10}) ASSERT_TRUE(device.HWConfig_SetRevisionPixel(2, pixel));
    EXPECT_EQ(OnBoard(), "Revision pixel(s): 11, off");
    // Removing the last pixel deletes the record.
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(2, 11));
    EXPECT_EQ(OnBoard(), "Revision pixel(s): none ,off");
    EXPECT_EQ(device.eeprom[kFrontEndEepromAddress][kRevisionRecordOffset], 0xFF);
    EXPECT_FALSE(device.HWConfig_EnableRevisionPixel(0, true));
    EXPECT_EQ(recordOf(device), (Triple{5, 513, 829}));

    // Operations 1 and 0 on pixel 0 both succeed, yet the board still lists none.
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 0));
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(0, 0));
    EXPECT_EQ(OnBoard(), "Revision pixel(s): none ,off");
}

TEST_F(RevisionPixels, ALaterDuplicateIsFreedWhenThePixelMovesUp) {
    // Adding 8 to a board holding 4, 4095 and 8 leaves 4 and 8, with 8 no longer listed twice.
    serveFrontEnd(device, ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 1000).Revision(true, {4, 4095, 8}).Seal());
    ASSERT_TRUE(device.ReadConfiguration(nullptr, true, false));
    ASSERT_TRUE(device.HWConfig_SetRevisionPixel(1, 8));
    EXPECT_EQ(OnBoard(), "Revision pixel(s): 4, 8, on");
}

TEST_F(RevisionPixels, RefusedOperations) {
    struct Case {
        int operation, pixel;
        Triple error;
    };
    const Case cases[] = {
        {1, -1, {5, 505, 0}}, {1, 2048, {5, 505, 0}}, {3, 5, {5, 505, 841}}, {-1, 5, {5, 505, 841}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(device.HWConfig_SetRevisionPixel(c.operation, c.pixel));
        EXPECT_EQ(recordOf(device), c.error) << c.operation << " " << c.pixel;
    }
    // A slot holds twelve bits: a pixel of 4095 or more cannot be stored.
    device.transferPixels = 8352;
    EXPECT_FALSE(device.HWConfig_SetRevisionPixel(1, 4095));
    EXPECT_EQ(recordOf(device), (Triple{5, 505, 0}));
    // Operation 1 is refused for enabling too, with 841.
    EXPECT_FALSE(device.HWConfig_EnableRevisionPixel(1, true));
    EXPECT_EQ(recordOf(device), (Triple{5, 505, 841}));
    // A marker byte of 2 in the stored image makes adding fail with {5, 513, 829}; none of these
    // refusals writes an EEPROM.
    device.frontEndImage[kRevisionRecordOffset] = 2;
    EXPECT_FALSE(device.HWConfig_SetRevisionPixel(1, 5));
    EXPECT_EQ(recordOf(device), (Triple{5, 513, 829}));
    EXPECT_TRUE(device.writtenAddresses.empty());

    FakeEepromTransport other;
    serveFrontEnd(other, ImageBuilder::FrontEnd(9, 2, kSimulatedSensor, 1000).Seal());
    ASSERT_TRUE(other.ReadConfiguration(nullptr, false, false));
    // On a front end of type 9, both adding and enabling are refused with {5, 506, 803}.
    EXPECT_FALSE(other.HWConfig_SetRevisionPixel(1, 5));
    EXPECT_EQ(recordOf(other), (Triple{5, 506, 803}));
    EXPECT_FALSE(other.HWConfig_EnableRevisionPixel(0, true));
    EXPECT_EQ(recordOf(other), (Triple{5, 506, 803}));
}

}  // namespace
