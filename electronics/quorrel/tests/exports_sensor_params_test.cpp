/*
 * Tests the exported sensor-parameter and hardware-configuration calls on devices whose EEPROM
 * images the fixture builds and serves. Each write lands in the interface, front-end or
 * multiplexer image chosen by the board layout. The tests then check the bytes written, that the
 * image still verifies, which addresses were written, and that a later read returns the same
 * values. Values travel in QuorrelSensorParamsEx2 records built by params(), and coefficients come
 * back at float precision. Argument checks run as one parameterised test over a case table, and
 * later tests cover table lookups, multiplexer parameters, revision pixels and the ordinal table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "box_fixture.h"
#include "configuration_index.h"
#include "eeprom_export_fixture.h"
#include "eeprom_fakes.h"
#include "export_frame.h"
#include "ordinal_rows.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_configuration.h"
#include "quorrel/quorrel_sensor_params.h"
#include "recorded_error.h"
#include "recording_device.h"

using namespace quorrel;

namespace {

// Info code the exports record when a record's size field is wrong, as the argument cases and the
// configuration test show.
constexpr int32_t kInfoParameterSize = 847;

// Builds a record with size set to sizeof(QuorrelSensorParamsEx2) and reserved set to 0, so only
// the type, geometry and polynomial change between calls.
QuorrelSensorParamsEx2 params(uint16_t type, uint16_t length, uint16_t rows, uint16_t word4,
                              WavelengthPolynomial c = {{350.25, 0.5, -1.5e-5, 2.5e-9, -3.0e-13}}) {
    return {sizeof(QuorrelSensorParamsEx2), type, length, rows, word4, 0, c};
}

// Reads the 32-bit word at offset through ReadLong and reinterprets its bits as a float; memcpy
// keeps that reinterpretation within defined behaviour.
float floatAt(const uint8_t* image, size_t offset) {
    const uint32_t bits = ReadLong(image, offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Type and geometry must match exactly. Each coefficient is compared with the wanted value rounded
// to float, because the images hold coefficients as 32-bit floats that are read back into doubles.
void expectNear(const QuorrelSensorParamsEx2& got, const QuorrelSensorParamsEx2& want) {
    EXPECT_EQ(got.sensorType, want.sensorType);
    EXPECT_EQ(got.sensorLength, want.sensorLength);
    EXPECT_EQ(got.sensorRows, want.sensorRows);
    EXPECT_EQ(got.sensorWord4, want.sensorWord4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got.wavelengthCoefficients.c[i],
                  static_cast<double>(static_cast<float>(want.wavelengthCoefficients.c[i])))
            << "c" << i;
}

class SensorParams : public EepromExportTest {
  protected:
    void serveSimulated() { ServeSimulated(); }
    // Serves an interface image of type 6 plus the given front-end image, and no multiplexer
    // image. The interface image's serial multiplexer and port model bytes default to 0xFF.
    void serveFrontEndOnly(const ImageBuilder& frontEnd, uint8_t serialMux = 0xFF, uint8_t portModel = 0xFF) {
        device->Serve(kInterfaceEepromAddress, ImageBuilder::Interface(6, serialMux, portModel).Seal());
        device->Serve(kFrontEndEepromAddress, frontEnd);
    }
    const uint8_t* image(int address) { return device->eeprom[address].data(); }
    // Verifies a copy of the served image, leaving the served bytes as they are.
    bool imageValid(int address) {
        auto copy = device->eeprom[address];
        return QuorrelEEPROMImage(copy.data()).VerifyImage();
    }
};

// Sensors 1 and 8 of an eight-block multiplexer each get their own type and a c0 shifted by the
// sensor number. Each write must leave the image valid and read back at float precision. It must
// also put c4 at 204 + 4 × sensor, which is offset 208 for sensor 1 and 236 for sensor 8.
TEST_F(SensorParams, WrittenToTheBoardAndReadBackForTwoSensorsOfTheMultiplexer) {
    device->Serve(kInterfaceEepromAddress, ImageBuilder::Interface(10).Seal());
    device->Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
    const SensorBlock s = kSimulatedSensor;
    device->Serve(kMultiplexerEepromAddress, ImageBuilder::Multiplexer(5, 2, {s, s, s, s, s, s, s, s}).Seal());
    for (int sensor : {1, 8}) {
        QuorrelSensorParamsEx2 p = params(sensor == 8 ? 22 : 16, 2048, 1, 1);
        p.wavelengthCoefficients.c[0] += sensor;
        ASSERT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, sensor, kId), kResultOk) << lastRecorded();
        EXPECT_TRUE(imageValid(kMultiplexerEepromAddress));
        QuorrelSensorParamsEx2 got = params(0, 0, 0, 0);
        ASSERT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &got, sensor, kId), kResultOk) << lastRecorded();
        expectNear(got, p);
        EXPECT_EQ(floatAt(image(kMultiplexerEepromAddress), 204 + 4 * sensor),
                  static_cast<float>(p.wavelengthCoefficients.c[4]));
    }
    // The configuration was rebuilt from what was written.
    EXPECT_EQ(device->configuration.sensorCode[7], 22);
    // Exactly one write per sensor, both to the multiplexer image, and no box shown.
    EXPECT_EQ(device->writtenAddresses, (std::vector<int>{kMultiplexerEepromAddress, kMultiplexerEepromAddress}));
    EXPECT_TRUE(sink.Boxes().empty());
}

// A recording device sits in slot 3 and no image has been read. The reader fails at level
// kLevelDefaultValue but still fills the record with defaults: type 0, length 256, one row and the
// polynomial 300 + 3x.
TEST_F(SensorParams, TheDefaultsWhenNoImageWasRead) {
    auto* recording = new RecordingDevice;
    ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(3, 6, recording));
    QuorrelSensorParamsEx2 p = params(5, 5, 5, 5);
    EXPECT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &p, 1, 3), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelDefaultValue, 826, 0, 3}));
    expectNear(p, params(0, 256, 1, 1, {{300.0, 3.0, 0, 0, 0}}));
    EXPECT_EQ(sink.Boxes().size(), 1u);
    // A writer finds no front-end image behind such a configuration.
    p = params(16, 2048, 1, 1);
    EXPECT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 1, 3), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kInfoInvalidFrontEndType, kInfoNotSupported, 3}));
}

// Only an interface image is served, so the front-end image cannot be read. The reader records
// kCodeDeviceIo for the front-end EEPROM and leaves every byte of the caller's record unchanged.
TEST_F(SensorParams, AConfigurationThatCannotBeBuiltLeavesTheRecord) {
    device->Serve(kInterfaceEepromAddress, ImageBuilder::Interface(10).Seal());
    QuorrelSensorParamsEx2 p = params(5, 5, 5, 5);
    const QuorrelSensorParamsEx2 before = p;
    EXPECT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &p, 1, kId), kResultFailed);
    const Recorded r = lastRecorded();
    EXPECT_EQ(r.level, kLevelNotDone);
    EXPECT_EQ(r.code, kCodeDeviceIo);
    EXPECT_EQ(r.info, kInfoFrontEndEeprom);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
}

// Sensor 9 on a board without a multiplexer image is written to the front end. Type 12 is stored
// in the block as 11, and the image still verifies.
TEST_F(SensorParams, TheStoredTypeAndGeometryOnTheFrontEnd) {
    serveFrontEndOnly(ImageBuilder::FrontEnd(3, 1, kSimulatedSensor).Seal());
    QuorrelSensorParamsEx2 p = params(12, 1024, 1, 1);
    ASSERT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 9, kId), kResultOk) << lastRecorded();
    EXPECT_EQ(ReadWord(image(kFrontEndEepromAddress), kFrontEndBlockOffset), 11);
    EXPECT_TRUE(imageValid(kFrontEndEepromAddress));

    // The freely configured sensor: any fourth word, geometry zeroed in the caller's record.
    // Without a sensor description file the configuration cannot be rebuilt from it.
    p = params(128, 1024, 3, 17);
    EXPECT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 1, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelNotDone, 307, kInfoFrontEndEeprom, kId}));
    EXPECT_EQ(p.sensorLength, 0);
    EXPECT_EQ(p.sensorRows, 0);
    EXPECT_EQ(p.sensorWord4, 0);
    // In the block, the type word reads 128 and the three words after it are all 0.
    const uint8_t* block = image(kFrontEndEepromAddress) + kFrontEndBlockOffset;
    EXPECT_EQ(ReadWord(block, 0), 128);
    EXPECT_EQ(ReadWord(block, 2) | ReadWord(block, 4) | ReadWord(block, 6), 0);

    // A technology-3 sensor needs a fourth word of 64.
    device->Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 1, kSimulatedSensor).Seal());
    p = params(6, 1044, 1, 1);
    // Word 4 of 1 is refused, with 843 as the code and kCodeInvalidParameter as the info; with
    // word 4 set to 64 the same record is accepted.
    EXPECT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 1, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, 843, kCodeInvalidParameter, kId}));
    p.sensorWord4 = 64;
    EXPECT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 1, kId), kResultOk) << lastRecorded();
}

// Writing to a format-0 front end sets the format number, held in the top 4 bits of the format
// word, to 1. It also stores c4 at kFrontEndC4Offset, and the image still verifies.
TEST_F(SensorParams, AFormatZeroFrontEndIsWrittenBackAsFormatOneWithItsC4) {
    serveFrontEndOnly(ImageBuilder::FrontEnd(3, 0, kSimulatedSensor).Seal());
    QuorrelSensorParamsEx2 p = params(16, 2048, 1, 1);
    ASSERT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 1, kId), kResultOk) << lastRecorded();
    EXPECT_EQ(ReadWord(image(kFrontEndEepromAddress), kFormatWordOffset) >> 12, 1);
    EXPECT_EQ(floatAt(image(kFrontEndEepromAddress), kFrontEndC4Offset), static_cast<float>(-3.0e-13));
    EXPECT_TRUE(imageValid(kFrontEndEepromAddress));
}

// This multiplexer image holds two sensor blocks, at offsets 16 and 40 (24 bytes apart), and two
// c4 values at 208 and 212. Writing sensor 2 and then sensor 1 must leave both blocks and both c4
// values equal after each write. The c1 float at 16 + 12 then equals the number of the sensor just
// written.
TEST_F(SensorParams, TheTwoChannelBoardKeepsBothBlocksEqual) {
    device->Serve(kInterfaceEepromAddress, ImageBuilder::Interface(10).Seal());
    device->Serve(kFrontEndEepromAddress, ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal());
    device->Serve(kMultiplexerEepromAddress,
                  ImageBuilder::Multiplexer(6, 1, {kSimulatedSensor, kSimulatedSensor}).Seal());
    for (int sensor : {2, 1}) {
        QuorrelSensorParamsEx2 p = params(16, 256, 1, 1);
        p.wavelengthCoefficients.c[1] = sensor;
        ASSERT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, sensor, kId), kResultOk) << lastRecorded();
        const uint8_t* mux = image(kMultiplexerEepromAddress);
        EXPECT_EQ(std::memcmp(mux + 16, mux + 40, kSensorBlockSize), 0);
        EXPECT_EQ(floatAt(mux, 208), floatAt(mux, 212));
        EXPECT_EQ(floatAt(mux, 16 + 12), static_cast<float>(sensor));
    }
}

// The interface image names a type-7 serial multiplexer and the driver reports three channels. A
// write to sensor 2 goes only to the front-end image, and sensors 1 to 3 all read it back.
TEST_F(SensorParams, ASerialMultiplexerOfType7SharesTheFrontEndsBlock) {
    std::vector<std::string> calls;
    auto* driver = new FakeMuxDriver(&calls);
    driver->channelCount = 3;
    device->muxControl.driver = driver;
    serveFrontEndOnly(ImageBuilder::FrontEnd(3, 2, kSimulatedSensor).Seal(), 7, 0x25);
    QuorrelSensorParamsEx2 p = params(16, 2048, 1, 1);
    ASSERT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 2, kId), kResultOk) << lastRecorded();
    EXPECT_EQ(device->writtenAddresses, (std::vector<int>{kFrontEndEepromAddress}));
    for (int sensor = 1; sensor <= 3; ++sensor) {
        QuorrelSensorParamsEx2 got = params(0, 0, 0, 0);
        ASSERT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &got, sensor, kId), kResultOk) << sensor;
        expectNear(got, p);
    }
}

// For multiplexer types 9 and 10, sensor 2 reads its type from the front end. The write for sensor
// 3 goes only to the multiplexer image, whose type word for sensor n sits at 24 × n - 8, here
// offset 64.
TEST_F(SensorParams, MultiplexerTypes9And10AreReadFromTheFrontEndButWrittenToTheMultiplexerImage) {
    serveSimulated();
    QuorrelConfiguration c{};
    ASSERT_TRUE(device->ReadConfiguration(&c, false, false));
    for (int type : {9, 10}) {
        device->configuration.multiplexerType = type;
        QuorrelSensorParamsEx2 got = params(0, 0, 0, 0);
        ASSERT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &got, 2, kId), kResultOk);
        EXPECT_EQ(got.sensorType, kSimulatedSensor.code);
        device->writtenAddresses.clear();
        QuorrelSensorParamsEx2 p = params(22, 2048, 1, 1);
        ASSERT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 3, kId), kResultOk) << lastRecorded();
        EXPECT_EQ(device->writtenAddresses, (std::vector<int>{kMultiplexerEepromAddress}));
        EXPECT_EQ(ReadWord(image(kMultiplexerEepromAddress), 24 * 3 - 8), 22);
    }
    // Without a multiplexer image the write is refused and nothing is written.
    device->eeprom.erase(kMultiplexerEepromAddress);
    ASSERT_TRUE(device->ReadConfiguration(&c, true, false));
    device->configuration.multiplexerType = 10;
    device->writtenAddresses.clear();
    QuorrelSensorParamsEx2 p = params(16, 2048, 1, 1);
    EXPECT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 1, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeImageNotSupported, kInfoMultiplexerEeprom, kId}));
    EXPECT_TRUE(device->writtenAddresses.empty());
}

// On the simulated board, sensor 9 is refused with code 307 for the multiplexer EEPROM, and
// nothing is written.
TEST_F(SensorParams, SensorNineOnAMultiplexerBoardIsRefusedBeforeItsImageIsRead) {
    serveSimulated();
    QuorrelSensorParamsEx2 p = params(16, 2048, 1, 1);
    EXPECT_EQ(Quorrel_HWConfig_ChangeSensorParamsEx2(0, &p, 9, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelNotDone, 307, kInfoMultiplexerEeprom, kId}));
    EXPECT_TRUE(device->writtenAddresses.empty());
    // Reading takes sensors up to the channel count only.
    EXPECT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &p, 5, kId), kResultFailed);
    // The refused sensor number, 5, is recorded in the info field.
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeInvalidParameter, 5, kId}));
}

// The front end is type 11 with pixel clock 2000 and sensor 23. The temporary change writes no
// EEPROM and leaves the served bytes equal to the copy taken first. Yet the in-memory front-end
// image gets clock 8000, sensor 0's code in the configuration becomes 24, and a read returns the
// new record.
TEST_F(SensorParams, TheTemporaryChangeLeavesTheBoardAndSetsTheClockOfFrontEnd11) {
    serveFrontEndOnly(ImageBuilder::FrontEnd(11, 2, {23, 2048, 1, 1}, 2000).Seal());
    const auto board = device->eeprom[kFrontEndEepromAddress];
    QuorrelSensorParamsEx2 p = params(24, 4256, 1, 1);
    ASSERT_EQ(Quorrel_HWConfig_ChangeSensorParamsTemp(0, &p, 1, kId), kResultOk) << lastRecorded();
    EXPECT_TRUE(device->writtenAddresses.empty());
    EXPECT_EQ(device->eeprom[kFrontEndEepromAddress], board);
    EXPECT_EQ(ReadWord(device->frontEndImage, kPixelClockOffset), 8000);
    EXPECT_EQ(device->configuration.sensorCode[0], 24);
    QuorrelSensorParamsEx2 got = params(0, 0, 0, 0);
    ASSERT_EQ(Quorrel_HWConfig_GetSensorParamsEx2(0, &got, 1, kId), kResultOk);
    expectNear(got, p);
}

// One refused call: a label, the call to make with a fresh record, and the error it must record.
struct ArgumentCase {
    const char* what;
    std::function<int32_t(QuorrelSensorParamsEx2*)> call;
    Recorded recorded;
};
// Lets gtest print a case by its label in parameter names and failure output.
std::ostream& operator<<(std::ostream& out, const ArgumentCase& c) { return out << c.what; }

// Each row pins which argument a call rejects first and what goes in the last field. The writer
// given a null record and interface id 16 records the id error, so it checks the id before the
// record. IsConfigSupported without an id in the upper 16 bits records 0xFFFF.
const ArgumentCase kArgumentCases[] = {
    {"reader, no record",
     [](QuorrelSensorParamsEx2*) { return Quorrel_HWConfig_GetSensorParamsEx2(0, nullptr, 1, 7); },
     {kLevelIgnored, kCodeInvalidParameter, 0, 7}},
    {"reader, wrong size",
     [](QuorrelSensorParamsEx2* p) {
         p->size = 55;
         return Quorrel_HWConfig_GetSensorParamsEx2(0, p, 1, 7);
     },
     {kLevelIgnored, kCodeInvalidParameter, kInfoParameterSize, 7}},
    {"reader, flags",
     [](QuorrelSensorParamsEx2* p) { return Quorrel_HWConfig_GetSensorParamsEx2(1, p, 1, 7); },
     {kLevelIgnored, kCodeInvalidParameter, 0, 7}},
    {"writer, interface id first",
     [](QuorrelSensorParamsEx2*) { return Quorrel_HWConfig_ChangeSensorParamsEx2(0, nullptr, 1, 16); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId, 16}},
    {"writer, reserved",
     [](QuorrelSensorParamsEx2* p) {
         p->reserved = 1;
         return Quorrel_HWConfig_ChangeSensorParamsEx2(0, p, 1, 7);
     },
     {kLevelIgnored, kCodeInvalidParameter, 0, 0}},
    {"temporary writer, wrong size",
     [](QuorrelSensorParamsEx2* p) {
         p->size = 57;
         return Quorrel_HWConfig_ChangeSensorParamsTemp(0, p, 1, 7);
     },
     {kLevelIgnored, kCodeInvalidParameter, kInfoParameterSize, 0}},
    {"temporary writer, interface id 0",
     [](QuorrelSensorParamsEx2* p) { return Quorrel_HWConfig_ChangeSensorParamsTemp(0, p, 1, 0); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId, 0}},
    {"configuration, no record",
     [](QuorrelSensorParamsEx2*) { return Quorrel_HWConfig_ParaGetHWConfigurationEx2(0, nullptr, 7); },
     {kLevelIgnored, kCodeInvalidParameter, 0, 0}},
    {"lengths, no buffer",
     [](QuorrelSensorParamsEx2*) { return Quorrel_HWConfig_GetSupportedSensorLengths(16, 4, nullptr); },
     {kLevelIgnored, kCodeInvalidParameter, 0, 0}},
    {"lengths, unknown type",
     [](QuorrelSensorParamsEx2*) {
         int32_t l[4];
         return Quorrel_HWConfig_GetSupportedSensorLengths(99, 4, l);
     },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType, 0}},
    {"length supported, unknown type",
     [](QuorrelSensorParamsEx2*) { return Quorrel_HWConfig_IsSensorLengthSupported(12, 256); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType, 0}},
    {"technology, unknown type",
     [](QuorrelSensorParamsEx2*) { return Quorrel_HWConfig_GetSensorTechnology(0, 4095); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidSensorType, 0}},
    {"front end 10 without an interface id",
     [](QuorrelSensorParamsEx2*) { return Quorrel_HWConfig_IsConfigSupported(10, 10, 0, 16); },
     {kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId, 0xFFFF}},
};

// Combines the SensorParams fixture with one row of kArgumentCases per instance.
class ArgumentChecks : public SensorParams, public ::testing::WithParamInterface<ArgumentCase> {};

// The simulated board is served, so a readable board is present when each argument is refused.
// Every case must fail, record its listed error, write nothing and show exactly one box.
TEST_P(ArgumentChecks, RefuseWithTheirCodesAndIds) {
    serveSimulated();
    QuorrelSensorParamsEx2 p = params(16, 2048, 1, 1);
    EXPECT_EQ(GetParam().call(&p), kResultFailed);
    EXPECT_EQ(lastRecorded(), GetParam().recorded);
    EXPECT_TRUE(device->writtenAddresses.empty());
    EXPECT_EQ(sink.Boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Exports, ArgumentChecks, ::testing::ValuesIn(kArgumentCases));

// The output is filled with 0xAB bytes, and only the first channelCount (4) channel entries are
// written, so channels[4] still reads 0xABAB. size and reserved are set first because the call
// checks them; a size of 143 is refused with kInfoParameterSize.
TEST_F(SensorParams, TheHardwareConfigurationOfTheChannelsOnly) {
    serveSimulated();
    QuorrelHWConfigurationEx2 out;
    std::memset(&out, 0xAB, sizeof out);
    out.size = sizeof out;
    out.reserved = 0;
    const int32_t flags = Quorrel_HWConfig_ParaGetHWConfigurationEx2(0, &out, kId);
    EXPECT_GT(flags, 0);
    EXPECT_EQ(out.interfaceType, 10);
    EXPECT_EQ(out.frontEndType, 3);
    EXPECT_EQ(out.multiplexerType, 5);
    EXPECT_EQ(out.channelCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out.channels[i].sensorType, 16);
        EXPECT_EQ(out.channels[i].sensorLength, 2048);
        EXPECT_EQ(out.channels[i].sensorRows, 1);
    }
    EXPECT_EQ(out.channels[4].sensorType, 0xABAB);

    out.size = 143;
    EXPECT_EQ(Quorrel_HWConfig_ParaGetHWConfigurationEx2(0, &out, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeInvalidParameter, kInfoParameterSize, 0}));
}

// GetSupportedSensorLengths returns the full count but writes at most the given capacity. Type 0
// has 4 lengths: capacity 0 writes none, and capacity 2 writes 128 and 256 and leaves the third
// slot at 7. Type 128 reports a single entry, -1, and type 6 reports 1044 and 2068.
TEST_F(SensorParams, TableLookups) {
    int32_t lengths[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(Quorrel_HWConfig_GetSupportedSensorLengths(0, 0, lengths), 4);
    EXPECT_EQ(lengths[0], 7);
    EXPECT_EQ(Quorrel_HWConfig_GetSupportedSensorLengths(0, 2, lengths), 4);
    EXPECT_EQ(std::vector<int32_t>(lengths, lengths + 3), (std::vector<int32_t>{128, 256, 7}));
    EXPECT_EQ(Quorrel_HWConfig_GetSupportedSensorLengths(128, 8, lengths), 1);
    EXPECT_EQ(lengths[0], -1);
    EXPECT_EQ(Quorrel_HWConfig_GetSupportedSensorLengths(6, 8, lengths), 2);
    EXPECT_EQ(std::vector<int32_t>(lengths, lengths + 2), (std::vector<int32_t>{1044, 2068}));

    // Length 600 is accepted only by type 128, and every type tried refuses zero and negative
    // lengths.
    for (int type : {0, 6, 16, 128}) {
        EXPECT_EQ(Quorrel_HWConfig_IsSensorLengthSupported(type, 600), type == 128 ? 1 : 0) << type;
        EXPECT_EQ(Quorrel_HWConfig_IsSensorLengthSupported(type, 0), 0) << type;
        EXPECT_EQ(Quorrel_HWConfig_IsSensorLengthSupported(type, -256), 0) << type;
    }
    EXPECT_EQ(Quorrel_HWConfig_IsSensorLengthSupported(16, 2048), 1);
    EXPECT_EQ(Quorrel_HWConfig_IsSensorLengthSupported(16, 1024), 0);

    // Type 6 has technology 3 and type 16 has technology 1. A first argument of 9 fails with
    // kCodeNotOpen.
    EXPECT_EQ(Quorrel_HWConfig_GetSensorTechnology(0, 6), 3);
    EXPECT_EQ(Quorrel_HWConfig_GetSensorTechnology(0, 16), 1);
    EXPECT_EQ(Quorrel_HWConfig_GetSensorTechnology(9, 16), kResultFailed);
    EXPECT_EQ(lastRecorded().code, kCodeNotOpen);

    // Interface 10 with front end 3, multiplexer 5 and sensor 16 is accepted, and sensor 17 is
    // not. Adding 0x20 to the interface argument leaves the answer unchanged. Only one box shows
    // across all these lookups.
    EXPECT_EQ(Quorrel_HWConfig_IsConfigSupported(10, 3, 5, 16), 1);
    EXPECT_EQ(Quorrel_HWConfig_IsConfigSupported(10, 3, 5, 17), 0);
    EXPECT_EQ(Quorrel_HWConfig_IsConfigSupported(10 + 0x20, 3, 5, 16), 1);
    EXPECT_EQ(Quorrel_HWConfig_IsConfigSupported(0, 4, 0, 128), 1);
    EXPECT_TRUE(sink.Boxes().size() == 1u);
}

// The interface id goes in the upper 16 bits of the first argument, so front end 10 is judged by
// the image of that interface, served with clock 4000. Type 128 passes, 16 does not, and neither
// call records an error.
TEST_F(SensorParams, TheClockOfFrontEnd10FromTheNamedInterface) {
    serveFrontEndOnly(ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 4000).Seal());
    EXPECT_EQ(Quorrel_HWConfig_IsConfigSupported(kId << 16 | 10, 10, 0, 128), 1);
    EXPECT_EQ(Quorrel_HWConfig_IsConfigSupported(kId << 16 | 10, 10, 0, 16), 0);
    EXPECT_EQ(lastRecorded(), (Recorded{}));
}

// The simulated interface image names no multiplexer. ChangeMUXParams writes type, port and model
// into it and the image stays valid. A model of 7 is refused, and writing 0, 0, 0 returns the
// board to having no multiplexer.
TEST_F(SensorParams, SerialMultiplexerParametersInTheInterfaceImage) {
    serveSimulated();
    int32_t type = 0, port = 0, model = 0;
    EXPECT_EQ(Quorrel_HWConfig_GetMUXParams(&type, &port, &model, kId), kResultFailed);
    EXPECT_EQ(lastRecorded().info, kInfoNoMultiplexer);
    ASSERT_EQ(Quorrel_HWConfig_ChangeMUXParams(7, 3, 2, kId), kResultOk) << lastRecorded();
    ASSERT_EQ(Quorrel_HWConfig_GetMUXParams(&type, &port, &model, kId), kResultOk);
    EXPECT_EQ(std::vector<int32_t>({type, port, model}), (std::vector<int32_t>{7, 3, 2}));
    EXPECT_TRUE(imageValid(kInterfaceEepromAddress));
    EXPECT_EQ(Quorrel_HWConfig_ChangeMUXParams(7, 3, 7, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeInvalidParameter, 0, kId}));
    ASSERT_EQ(Quorrel_HWConfig_ChangeMUXParams(0, 0, 0, kId), kResultOk);
    EXPECT_EQ(Quorrel_HWConfig_GetMUXParams(&type, &port, &model, kId), kResultFailed);
    EXPECT_EQ(lastRecorded().info, kInfoNoMultiplexer);
}

// Front end 3 refuses revision pixels with kCodeNotAvailable. On front end 10 with 2048 transfer
// pixels, SetRevisionPixel(1, 5) writes a record that starts with kRevisionRecordVersion.
// EnableRevisionPixel(0, 0) clears bit 0 of the data word and keeps the record valid, (1, 1) is
// refused, and a first argument of 2 leaves a different first byte.
TEST_F(SensorParams, RevisionPixelsOnFrontEnd10Only) {
    serveSimulated();
    EXPECT_EQ(Quorrel_HWConfig_SetRevisionPixel(1, 5, kId), kResultFailed);
    EXPECT_EQ(lastRecorded(), (Recorded{kLevelIgnored, kCodeNotAvailable, kInfoInvalidFrontEndType, kId}));

    serveFrontEndOnly(ImageBuilder::FrontEnd(10, 2, kSimulatedSensor, 4000).Seal());
    QuorrelConfiguration c{};
    ASSERT_TRUE(device->ReadConfiguration(&c, true, false));
    device->transferPixels = 2048;
    ASSERT_EQ(Quorrel_HWConfig_SetRevisionPixel(1, 5, kId), kResultOk) << lastRecorded();
    EXPECT_EQ(image(kFrontEndEepromAddress)[kRevisionRecordOffset], kRevisionRecordVersion);
    ASSERT_EQ(Quorrel_HWConfig_EnableRevisionPixel(0, 0, kId), kResultOk) << lastRecorded();
    EXPECT_EQ(ReadLong(image(kFrontEndEepromAddress), kRevisionDataOffset) & 1, 0u);
    EXPECT_TRUE(HasValidRevisionRecord(image(kFrontEndEepromAddress)));
    EXPECT_EQ(Quorrel_HWConfig_EnableRevisionPixel(1, 1, kId), kResultFailed);
    ASSERT_EQ(Quorrel_HWConfig_SetRevisionPixel(2, 5, kId), kResultOk) << lastRecorded();
    EXPECT_NE(image(kFrontEndEepromAddress)[kRevisionRecordOffset], kRevisionRecordVersion);
}

// Checks that each sensor-parameter export sits at its ordinal in the exported table.
TEST(SensorParamOrdinals, TheRowsCarryTheirExports) {
    ExpectOrdinalRows({
        OrdinalRow(143, &Quorrel_HWConfig_ChangeMUXParams),
        OrdinalRow(148, &Quorrel_HWConfig_IsConfigSupported),
        OrdinalRow(157, &Quorrel_HWConfig_ParaGetHWConfigurationEx2),
        OrdinalRow(158, &Quorrel_HWConfig_ChangeSensorParamsEx2),
        OrdinalRow(159, &Quorrel_HWConfig_GetSensorParamsEx2),
        OrdinalRow(173, &Quorrel_HWConfig_ChangeSensorParamsTemp),
        OrdinalRow(199, &Quorrel_HWConfig_EnableRevisionPixel),
    });
}

}  // namespace
