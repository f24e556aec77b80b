/*
 * Checks the I2C EEPROM exports and the configuration exports against a recording device installed
 * in the interface table. Each TransferCase pairs one export call with the error record it should
 * leave and the exact device calls it should make. An empty record means the call got through,
 * returned kResultOk and raised no message box; a refusal returns kResultFailed, makes no device
 * call and raises exactly one box. Taken together, the cases fix the order of the checks: the
 * interface id first, the address range before the protected area, the protected area before the
 * count, and the open state after all of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "box_fixture.h"
#include "configuration_index.h"
#include "eeprom_export_fixture.h"
#include "eeprom_fakes.h"
#include "export_frame.h"
#include "last_error.h"
#include "ordinal_rows.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_configuration.h"
#include "quorrel/quorrel_i2c.h"
#include "recorded_error.h"
#include "recording_device.h"

using namespace quorrel;

namespace {

// Slot that SetUp installs the device into, and the interface id that every refusal in the table
// is expected to carry.
constexpr int kId = 2;
// An all-zero record marks a call that left no error; the parameterised test reads it as "the call
// reached the device".
constexpr Recorded kNothing{0, 0, 0, 0};
// Argument and address-range refusal, recorded at the ignored level with no extra info and with
// kId.
constexpr Recorded kRange{kLevelIgnored, kCodeInvalidParameter, 0, kId};
// Refusal of an address in the protected area, recorded at the same level and with kId as kRange.
constexpr Recorded kProtectedArea{kLevelIgnored, kCodeI2CProtected, 0, kId};

// Shared by every case, as the read target and, through kData, as the write source; the table only
// tests whether a pointer is null, never the bytes themselves.
uint8_t g_buffer[256];
const uint8_t* const kData = g_buffer;

// In deviceCalls the address appears in decimal (0xA2 as 162), and the last field is "*" where a
// pointer was passed and "null" where nullptr was.
struct TransferCase {
    const char* what;
    std::function<int32_t()> call;
    Recorded recorded;  // kNothing: the call reached the device
    std::vector<std::string> deviceCalls;
};
// Lets gtest print a case by its what text in failure messages and parameter names.
std::ostream& operator<<(std::ostream& out, const TransferCase& c) { return out << c.what; }

// Worked bounds: Write_N_X at offset 250 with count 6 ends at byte 256 and passes, while count 7
// would end at 257 and is refused. An offset of 0x7FFFFFFF plus 8 would overflow int32 and is
// still refused. Customer data is shifted by 192, so interface offset 56 becomes image offset 248,
// and 60 + 5 = 65 exceeds the 64 customer bytes.
const TransferCase kTransferCases[] = {
    {"Write_1 guards the interface EEPROM",
     [] { return Quorrel_I2C_Write_1(0xA2, kData, 1, kId); },
     kProtectedArea,
     {}},
    {"Write_1_X reaches it",
     [] { return Quorrel_I2C_Write_1_X(0xA2, kData, 1, kId); },
     kNothing,
     {"I2C_Write 162 16 0 1 *"}},
    {"Write_1 limits the address before the area", [] { return Quorrel_I2C_Write_1(0xF2, kData, 1, kId); }, kRange, {}},
    {"Read_1 has no address range, only the area",
     [] { return Quorrel_I2C_Read_1(0xF2, g_buffer, 1, kId); },
     kProtectedArea,
     {}},
    {"Read_1 tests the area before the count",
     [] { return Quorrel_I2C_Read_1(0xA0, g_buffer, 9, kId); },
     kProtectedArea,
     {}},
    {"Read_1 on an open address",
     [] { return Quorrel_I2C_Read_1(0xEC, g_buffer, 8, kId); },
     kNothing,
     {"I2C_Read 236 32 0 8 *"}},
    {"Read_1_X with count 0",
     [] { return Quorrel_I2C_Read_1_X(0xA0, g_buffer, 0, kId); },
     kNothing,
     {"I2C_Read 160 32 0 0 *"}},
    {"Write_1_X with count 0", [] { return Quorrel_I2C_Write_1_X(0xA0, kData, 0, kId); }, kRange, {}},
    {"Write_1_X with count 9", [] { return Quorrel_I2C_Write_1_X(0xA0, kData, 9, kId); }, kRange, {}},
    {"a negative address is out of range", [] { return Quorrel_I2C_Write_1_X(-2, kData, 1, kId); }, kRange, {}},
    {"a negative count is out of range", [] { return Quorrel_I2C_Read_1_X(0xA0, g_buffer, -1, kId); }, kRange, {}},
    {"Write_N_X beyond the 256 bytes", [] { return Quorrel_I2C_Write_N_X(0xA0, kData, 250, 7, kId); }, kRange, {}},
    {"Write_N_X up to the last byte",
     [] { return Quorrel_I2C_Write_N_X(0xA0, kData, 250, 6, kId); },
     kNothing,
     {"I2C_Write 160 17 250 6 *"}},
    {"Write_N_X with a negative offset", [] { return Quorrel_I2C_Write_N_X(0xA0, kData, -1, 1, kId); }, kRange, {}},
    {"an offset near the integer limit",
     [] { return Quorrel_I2C_Read_N_X(0xA0, g_buffer, 0x7FFFFFFF, 8, kId); },
     kRange,
     {}},
    {"Read_N_X takes address 0xFF",
     [] { return Quorrel_I2C_Read_N_X(0xFF, g_buffer, 3, 2, kId); },
     kNothing,
     {"I2C_Read 255 33 3 2 *"}},
    {"Write_N_X refuses address 0xFF", [] { return Quorrel_I2C_Write_N_X(0xFF, kData, 3, 2, kId); }, kRange, {}},
    {"Read_N takes 0xF2 past the range, then the area",
     [] { return Quorrel_I2C_Read_N(0xF2, g_buffer, 0, 1, kId); },
     kProtectedArea,
     {}},
    {"Read_N guards the front end", [] { return Quorrel_I2C_Read_N(0xA0, g_buffer, 0, 1, kId); }, kProtectedArea, {}},
    {"Write_N on an open address",
     [] { return Quorrel_I2C_Write_N(0xE2, kData, 4, 8, kId); },
     kNothing,
     {"I2C_Write 226 17 4 8 *"}},
    {"Programming_X",
     [] { return Quorrel_I2C_Programming_X(0xA4, kData, 8, 8, kId); },
     kNothing,
     {"I2C_Write 164 64 8 8 *"}},
    {"Programming guards the multiplexer board",
     [] { return Quorrel_I2C_Programming(0xA4, kData, 8, 8, kId); },
     kProtectedArea,
     {}},
    {"Programming on an open address",
     [] { return Quorrel_I2C_Programming(0xFE, kData, 0, 1, kId); },
     kNothing,
     {"I2C_Write 254 64 0 1 *"}},
    {"customer data beyond its 64 bytes",
     [] { return Quorrel_I2C_Read_EEPROM_CustData(1, 0, g_buffer, 60, 5, kId); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidUse, kId},
     {}},
    {"customer data of kind 3", [] { return Quorrel_I2C_Read_EEPROM_CustData(3, 0, g_buffer, 0, 1, kId); }, kRange, {}},
    {"customer data with count 9 within the area",
     [] { return Quorrel_I2C_Write_EEPROM_CustData(2, 0, kData, 0, 9, kId); },
     kRange,
     {}},
    {"customer data without a buffer",
     [] { return Quorrel_I2C_Read_EEPROM_CustData(1, 0, nullptr, 0, 0, kId); },
     kRange,
     {}},
    {"front-end customer data",
     [] { return Quorrel_I2C_Read_EEPROM_CustData(2, 0, g_buffer, 0, 8, kId); },
     kNothing,
     {"I2C_Read 160 33 192 8 *"}},
    {"interface customer data written",
     [] { return Quorrel_I2C_Write_EEPROM_CustData(1, 0, kData, 56, 8, kId); },
     kNothing,
     {"I2C_Write 162 17 248 8 *"}},
    {"an image of any address",
     [] { return Quorrel_I2C_Read_EEPROM_X(0xA0, g_buffer, kId); },
     kNothing,
     {"I2C_Read 160 128 0 256 *"}},
    {"an image written to any address",
     [] { return Quorrel_I2C_Write_EEPROM_X(0x1A4, kData, kId); },
     kNothing,
     {"I2C_Write 420 129 0 256 *"}},
    {"an image of the protected area", [] { return Quorrel_I2C_Read_EEPROM(0xA2, g_buffer, kId); }, kProtectedArea, {}},
    {"an image beyond address 240", [] { return Quorrel_I2C_Write_EEPROM(0xFE, kData, kId); }, kRange, {}},
    {"an image of an open address",
     [] { return Quorrel_I2C_Write_EEPROM(0xAE, kData, kId); },
     kNothing,
     {"I2C_Write 174 129 0 256 *"}},
    {"interface id 0",
     [] { return Quorrel_I2C_Write_1_X(0xA2, kData, 1, 0); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId, 0},
     {}},
    {"interface id 16 before the other checks",
     [] { return Quorrel_I2C_Read_EEPROM_CustData(3, 0, nullptr, 0, 9, 16); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId, 16},
     {}},
    {"a write without data", [] { return Quorrel_I2C_Write_N_X(0xA0, nullptr, 0, 1, kId); }, kRange, {}},
    {"a read without a buffer", [] { return Quorrel_I2C_Read_1_X(0xA0, nullptr, 1, kId); }, kRange, {}},
    {"a read of nothing needs no buffer",
     [] { return Quorrel_I2C_Read_1_X(0xA0, nullptr, 0, kId); },
     kNothing,
     {"I2C_Read 160 32 0 0 null"}},
    {"an image without a buffer", [] { return Quorrel_I2C_Read_EEPROM_X(0xA0, nullptr, kId); }, kRange, {}},
    {"an image written without data", [] { return Quorrel_I2C_Write_EEPROM(0xAE, nullptr, kId); }, kRange, {}},
};

// Gives every table case a freshly installed RecordingDevice and a sink that collects the message
// boxes shown during the call.
class TransferChecks : public QuorrelBoxTest, public ::testing::WithParamInterface<TransferCase> {
  protected:
    void SetUp() override {
        QuorrelBoxTest::SetUp();
        // Clears the last error so lastRecorded() equals kNothing unless the call under test
        // records something.
        ZeroLastError();
        device = new RecordingDevice;
        // ASSERT ends SetUp if the slot cannot be taken, so no case runs against a missing device.
        ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(kId, 6, device));
    }
    win::RecordingMessageSink sink;
    RecordingDevice* device = nullptr;
};

TEST_P(TransferChecks, RefuseInTheirOrderOrReachTheDevice) {
    const TransferCase& c = GetParam();
    // Success and failure are derived from the expected record alone, so a case never states its
    // return value separately.
    const bool reaches = c.recorded == kNothing;
    EXPECT_EQ(c.call(), reaches ? kResultOk : kResultFailed);
    EXPECT_EQ(lastRecorded(), c.recorded);
    EXPECT_EQ(device->calls, c.deviceCalls);
    // A refused call raises exactly one box, and a call that reaches the device raises none.
    EXPECT_EQ(sink.Boxes().size(), reaches ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Exports, TransferChecks, ::testing::ValuesIn(kTransferCases));

using TransferFailures = TransferChecks;

// After a device refusal, Read_1_X fills exactly count bytes with 0xFF (3 of the 8 here) and
// leaves the rest alone; the record takes the device's level and code plus kId.
TEST_F(TransferFailures, AFailedOneByteReadLeaves0xFFAndTheDevicesError) {
    device->refusals["I2C_Read"] = {kLevelNotDone, 308, 0};
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Quorrel_I2C_Read_1_X(0x90, buffer, 3, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelNotDone, 308, 0, kId}));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 4, 5, 6, 7, 8}));
    // Read_1 at buffer + 3 with count 2 overwrites only buffer[3] and buffer[4], so buffer[5]
    // keeps its 6.
    EXPECT_EQ(Quorrel_I2C_Read_1(0xEE, buffer + 3, 2, kId), kResultFailed);
    EXPECT_EQ(buffer[4], 0xFF);
    EXPECT_EQ(buffer[5], 6);

    // The multi-byte reads leave the buffer as the device left it.
    std::memset(buffer, 7, sizeof buffer);
    // Unlike the one-byte forms, Read_N_X leaves the 7s untouched, and the record names the export
    // that failed.
    EXPECT_EQ(Quorrel_I2C_Read_N_X(0x90, buffer, 0, 8, kId), kResultFailed);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(CopyLastError().function, std::string("Quorrel_I2C_Read_N_X"));
}

// With the interface marked closed, Write_1 on 0xA2 still gets the protected-area refusal because
// the open check comes after the other checks. Write_1_X has no area check, so it reaches the open
// check and records kCodeNotOpen; neither call reaches the device.
TEST_F(TransferFailures, AnInterfaceNotOpenIsRefusedAfterTheChecks) {
    device->MarkOpen(false, false);
    EXPECT_EQ(Quorrel_I2C_Write_1(0xA2, kData, 1, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), kProtectedArea);
    EXPECT_EQ(Quorrel_I2C_Write_1_X(0xA2, kData, 1, kId), kResultFailed);
    EXPECT_EQ(lastRecorded().code, kCodeNotOpen);
    EXPECT_EQ(lastRecorded().interfaceId, kId);
    EXPECT_TRUE(device->calls.empty());
}

// Pairs ordinal numbers with export function addresses for ExpectOrdinalRows to check.
TEST(I2COrdinals, TheRowsCarryTheirExports) {
    ExpectOrdinalRows({
        OrdinalRow(53, &Quorrel_I2C_Write_1),
        OrdinalRow(62, &Quorrel_I2C_Programming_X),
        OrdinalRow(77, &Quorrel_GetActualConfiguration),
        OrdinalRow(79, &Quorrel_I2C_Read_EEPROM_X),
        OrdinalRow(123, &Quorrel_GetActualConfigurationEx),
        OrdinalRow(162, &Quorrel_I2C_Write_EEPROM_CustData),
        OrdinalRow(183, &Quorrel_I2C_Write_EEPROM),
    });
}

// Runs the configuration exports against the simulated electronics that ServeSimulated sets up
// after the base fixture.
class ConfigurationExports : public EepromExportTest {
  protected:
    void SetUp() override {
        EepromExportTest::SetUp();
        ServeSimulated();
    }
    // Reads the reference record straight from the device with both flags false, so the export
    // output can be compared byte for byte.
    QuorrelConfiguration expected() {
        QuorrelConfiguration record{};
        EXPECT_TRUE(device->ReadConfiguration(&record, false, false));
        return record;
    }
};

TEST_F(ConfigurationExports, TheShortFormAndTheFlagsOfTheBoardsRead) {
    uint8_t out[300];
    // The 0xAB fill makes any byte the export does not write detectable afterwards.
    std::memset(out, 0xAB, sizeof out);
    // Kind 0 returns a positive flag mask rather than kResultOk, and both board-read bits must be
    // set in it.
    const int32_t flags = Quorrel_GetActualConfigurationEx(0, out, kId);
    EXPECT_GT(flags, 0);
    EXPECT_EQ(flags & (QUORREL_CONFIG_INTERFACE_READ | QUORREL_CONFIG_FRONT_END_READ),
              QUORREL_CONFIG_INTERFACE_READ | QUORREL_CONFIG_FRONT_END_READ);
    const QuorrelConfiguration record = expected();
    // Only the QuorrelActualConfiguration prefix is copied; the byte just after it must still hold
    // the fill.
    EXPECT_EQ(std::memcmp(out, &record, sizeof(QuorrelActualConfiguration)), 0);
    EXPECT_EQ(out[sizeof(QuorrelActualConfiguration)], 0xAB);
    EXPECT_EQ(record.interfaceType, 10);
    EXPECT_EQ(record.frontEndType, 3);

    // Two summaries are passed, but the export fills only the first; the second keeps its 0xAB
    // pattern.
    QuorrelConfigurationSummary summary[2];
    std::memset(summary, 0xAB, sizeof summary);
    // The summary form returns the same flag mask as the extended form.
    EXPECT_EQ(Quorrel_GetActualConfiguration(0, summary, kId), flags);
    EXPECT_EQ(summary[0].interfaceType, 10);
    EXPECT_EQ(summary[0].mark, record.mark);
    EXPECT_EQ(summary[0].frontEndType, 3);
    EXPECT_EQ(summary[0].multiplexerType, record.multiplexerType);
    EXPECT_EQ(summary[0].channelCount, record.channelCount);
    EXPECT_EQ(summary[0].sensorCode, 16);
    EXPECT_EQ(summary[0].pixelCount, 2048);
    EXPECT_EQ(summary[1].interfaceType, static_cast<int32_t>(0xABABABAB));
    EXPECT_TRUE(sink.Boxes().empty());
}

// Kind 3 copies the whole QuorrelConfiguration through either export and returns kResultOk instead
// of flags.
TEST_F(ConfigurationExports, KindThreeCopiesTheWholeRecordThroughEither) {
    const QuorrelConfiguration record = expected();
    for (auto get : {&Quorrel_GetActualConfiguration, &Quorrel_GetActualConfigurationEx}) {
        QuorrelConfiguration out;
        std::memset(&out, 0xAB, sizeof out);
        EXPECT_EQ(get(3, &out, kId), kResultOk);
        EXPECT_EQ(std::memcmp(&out, &record, sizeof out), 0);
    }
}

// A closed interface yields 0, a zeroed prefix and no recorded error; interface id 0 also yields 0
// and raises no box.
TEST_F(ConfigurationExports, AnInterfaceNotOpenGivesZeroAndAZeroedRecord) {
    device->MarkOpen(false, false);
    QuorrelConfiguration out;
    std::memset(&out, 0xAB, sizeof out);
    EXPECT_EQ(Quorrel_GetActualConfigurationEx(0, &out, kId), 0);
    const QuorrelConfiguration zero{};
    EXPECT_EQ(std::memcmp(&out, &zero, sizeof(QuorrelActualConfiguration)), 0);
    EXPECT_EQ(lastRecorded(), kNothing);
    EXPECT_EQ(Quorrel_GetActualConfigurationEx(0, &out, 0), 0);
    EXPECT_TRUE(sink.Boxes().empty());
}

// A failure is recorded first and a reserved byte is set by hand, so any rewrite of the record by
// dialog kinds 1 and 2 shows up in the byte comparison.
TEST_F(ConfigurationExports, TheDialogKindsLeaveTheLastErrorRecordAsItWas) {
    RecordFailure("Quorrel_Before", 7, kLevelNotDone, 307, 829);
    LastErrorForTesting()->reserved[0] = 0x5C;
    const QuorrelErrorRecord before = *LastErrorForTesting();
    for (int kind : {1, 2}) {
        QuorrelActualConfiguration out{};
        EXPECT_GT(Quorrel_GetActualConfigurationEx(kind, &out, kId), 0);
        EXPECT_EQ(std::memcmp(LastErrorForTesting(), &before, sizeof before), 0);
        EXPECT_EQ(out.frontEndType, 3);
    }
    // Without a view the dialog was built and closed, with no box.
    EXPECT_TRUE(sink.Boxes().empty());
}

// A null output is refused with kRange by both exports.
TEST_F(ConfigurationExports, ANullOutputIsRefused) {
    for (auto get : {&Quorrel_GetActualConfiguration, &Quorrel_GetActualConfigurationEx}) {
        EXPECT_EQ(get(0, nullptr, kId), kResultFailed);
        EXPECT_EQ(lastRecorded(), kRange);
    }
}

// The service-access read returns the front-end image exactly as the device holds it, while a byte
// transfer to the same address is forwarded and refused with a hardware-level record.
TEST_F(ConfigurationExports, TheFrontEndImageThroughTheServiceAccess) {
    uint8_t image[256] = {};
    EXPECT_EQ(Quorrel_I2C_Read_EEPROM_X(kFrontEndEepromAddress, image, kId), kResultOk);
    EXPECT_EQ(std::memcmp(image, device->eeprom[kFrontEndEepromAddress].data(), sizeof image), 0);
    // A byte transfer is passed on and refused by the electronics.
    EXPECT_EQ(Quorrel_I2C_Read_N_X(kFrontEndEepromAddress, image, 0, 8, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelHardware, 164, 0, kId}));
}

}  // namespace
