/*
 * Unit tests drive a BoardModel directly through Handle with parameter blocks built by BlockBytes,
 * then read answer fields back with W16, W32, I16 and I32 at layout offsets. The fixture builds
 * the model from DefaultBoard(6, "1", 3). Its Ok helper requires every answer to succeed at the
 * transport level and to return as many bytes as were sent, so a board-level failure shows only in
 * the kDriverError word of the block. Cases set public state such as model.config, driverErrors or
 * statusWord before a request, then check the returned block, parameters, outputs or busLog
 * afterwards. Acquire writes the parameters before acquiring because the model acquires with the
 * last parameters written.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "block_bytes.h"
#include "board_model.h"

namespace sim::board {
namespace {

using namespace layout;
using testing::BlockBytes;
using testing::I16;
using testing::I32;
using testing::W16;
using testing::W32;

// Builds a front-end EEPROM image in which only the type and pixel clock differ from the spec's
// defaults; the tests use it to swap in another kind of front end.
Image FrontEndImage(uint16_t type, uint16_t pixelClockKHz) {
    FrontEndImageSpec spec;
    spec.type = type;
    spec.pixelClockKHz = pixelClockKHz;
    return BuildFrontEndImage(spec);
}

class BoardModelTest : public ::testing::Test {
protected:
    // Class code 6, serial "1" and device id 3; the identify case reads the 3 back from kDeviceId.
    BoardModelTest() : model(DefaultBoard(6, "1", 3)) {}

    // c is the control code. A request the board refuses still returns status 0, with its error
    // inside the block, so callers check kDriverError separately.
    std::vector<uint8_t> Ok(uint32_t c, const std::vector<uint8_t>& request) {
        Answer a = model.Handle(c, request);
        EXPECT_EQ(a.status, 0u);
        EXPECT_EQ(a.output.size(), request.size());
        return a.output;
    }
    // The acquisition parameters written first, as the library does.
    std::vector<uint8_t> Acquire(const BlockBytes& block) {
        Ok(code::kWriteParameters, block);
        // The same block is sent both times, so the acquisition runs with exactly the parameters
        // it carries.
        return Ok(code::kAcquire, block);
    }

    BoardModel model;
};

// CheckShape returns a Windows error from the code, the input length and the output length. Block
// codes take equal input and output of at least kBlockSize, and a longer block carries a tail. The
// channel request takes exactly 80 bytes here, refusing 79 and kBlockSize. Unknown codes, 0 among
// them, give ERROR_INVALID_FUNCTION.
TEST(BoardRequestShape, LengthsAndCodes) {
    struct Case {
        uint32_t code;
        size_t input;
        uint32_t output;
        uint32_t error;
    } cases[] = {
        {code::kWriteParameters, kBlockSize, kBlockSize, 0},
        {code::kAcquire, kBlockSize + 512, kBlockSize + 512, 0},
        {code::kAcquire, kBlockSize - 1, kBlockSize - 1, win::ERROR_INVALID_PARAMETER},
        {code::kAcquire, kBlockSize, kBlockSize + 2, win::ERROR_INVALID_PARAMETER},
        {code::kAcquire, 0, 0, win::ERROR_INVALID_PARAMETER},
        {code::kChannelRequest, 80, 80, 0},
        {code::kChannelRequest, kBlockSize, kBlockSize, win::ERROR_INVALID_PARAMETER},
        {code::kChannelRequest, 79, 79, win::ERROR_INVALID_PARAMETER},
        {0x90002028, kBlockSize, kBlockSize, win::ERROR_INVALID_FUNCTION},
        {0, 0, 0, win::ERROR_INVALID_FUNCTION},
    };
    // The code prints in hex and the stream goes back to decimal for the length.
    for (const Case& c : cases)
        EXPECT_EQ(CheckShape(c.code, c.input, c.output), c.error) << std::hex << c.code << std::dec << " " << c.input;
}

TEST_F(BoardModelTest, EveryAnswerCarriesTheDriverFields) {
    model.config.firmwareVersion = 3103;
    model.config.pldVersion = 204;
    model.config.versionWord3 = 77;
    model.config.hardwareWord = 0x2ABC;
    // The block sent carries a nonzero status and driver error. Every listed code must clear both
    // and fill in the four version words from config, whatever the request does.
    for (uint32_t c : {code::kDeinitialize, code::kWriteParameters, code::kSetOutputs, code::kOpenRequest,
                       code::kIdentify, code::kGetInputs}) {
        const auto out = Ok(c, BlockBytes().U16(kStatus, 7).U32(kDriverError, 0x00050004));
        EXPECT_EQ(W16(out, kFirmwareVersion), 3103);
        EXPECT_EQ(W16(out, kPldVersion), 204);
        EXPECT_EQ(W16(out, kVersionWord3), 77);
        EXPECT_EQ(W16(out, kHardwareWord), 0x2ABC);
        EXPECT_EQ(W16(out, kStatus), 0);
        EXPECT_EQ(W32(out, kDriverError), 0u);
    }
    // Only identify is checked for the device id, the 3 passed to DefaultBoard by the fixture.
    EXPECT_EQ(Ok(code::kIdentify, BlockBytes())[kDeviceId], 3);
}

TEST_F(BoardModelTest, AnInjectedDriverErrorHitsTheNextRequestOfItsCodeOnly) {
    // The triple is read back as driver error 113, error info 9 and a count of affected requests.
    // It is keyed by code, so the parameter write sent before the acquisition is untouched.
    model.driverErrors[code::kAcquire] = {113, 9, 1};
    auto out = Ok(code::kWriteParameters, BlockBytes().Acquisition(100, 800, 16));
    EXPECT_EQ(W16(out, kDriverError), 0);
    out = Ok(code::kAcquire, BlockBytes().Acquisition(100, 800, 16));
    EXPECT_EQ(W16(out, kDriverError), 113);
    EXPECT_EQ(W16(out, kDriverErrorInfo), 9);
    // A failed acquisition leaves scan data at zero, and the following acquisition gets counts
    // again because the count of 1 is used up.
    EXPECT_EQ(I32(out, kScanData), 0) << "no data after a hardware failure";
    out = Ok(code::kAcquire, BlockBytes().Acquisition(100, 800, 16));
    EXPECT_EQ(W16(out, kDriverError), 0);
    EXPECT_NE(I32(out, kScanData), 0);

    // Or the next few of them.
    model.driverErrors[code::kWriteParameters] = {113, 9, 3};
    // Three writes fail and the fourth succeeds: each request of that code uses up one of the
    // count.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(W16(Ok(code::kWriteParameters, BlockBytes()), kDriverError), 113) << i;
    EXPECT_EQ(W16(Ok(code::kWriteParameters, BlockBytes()), kDriverError), 0);
}

TEST_F(BoardModelTest, ParametersAreKeptAndDeinitialisationStopsTheElectronics) {
    // parameters stays empty until the first parameter write.
    EXPECT_FALSE(model.parameters);
    BlockBytes block;
    // Each field goes to its own offset, including byte 7 of i2cData and the tailWords word, so a
    // wrong offset in parsing shows up as a mismatch below.
    block.U16(kSensorWorkMode, 3).U16(kScanCount, 1).U16(kReserved24, 10).U32(kTriggerTimeout, 60000)
        .U16(kBurstRepeat, 1).U32(kSpectrumPixels, 256).U8(kI2cData + 7, 0x5A).U32(kTailWords, 1);
    Ok(code::kWriteParameters, block);
    ASSERT_TRUE(model.parameters);
    EXPECT_EQ(model.parameters->sensorWorkMode, 3);
    EXPECT_EQ(model.parameters->reserved24, 10);
    EXPECT_EQ(model.parameters->triggerTimeout, 60000u);
    EXPECT_EQ(model.parameters->burstRepeat, 1);
    EXPECT_EQ(model.parameters->spectrumPixels, 256);
    EXPECT_EQ(model.parameters->i2cData[7], 0x5A);
    EXPECT_EQ(model.parameters->tailWords, 1u);

    // Deinitialize clears running. An acquisition then reports kDriverErrorStopped instead of
    // data, and a fresh parameter write sets running again.
    Ok(code::kDeinitialize, BlockBytes());
    EXPECT_FALSE(model.running);
    auto out = Ok(code::kAcquire, BlockBytes().Acquisition(100, 800, 16));
    EXPECT_EQ(W16(out, kDriverError), kDriverErrorStopped);
    Ok(code::kWriteParameters, BlockBytes().Acquisition(100, 800, 16));
    EXPECT_TRUE(model.running);
    // An empty block still acquires here because the written parameters are used.
    out = Ok(code::kAcquire, BlockBytes());
    EXPECT_EQ(W16(out, kDriverError), 0);
}

TEST_F(BoardModelTest, DigitalLines) {
    // Outputs 1 and 3 selected, 1 high and 3 low; output 2's level bit alone changes nothing.
    Ok(code::kSetOutputs, BlockBytes().U32(kOutputWord, 0x5 | 1u << 16 | 1u << 17));
    EXPECT_EQ(model.outputs, 0x1);
    // Outputs 2 and 3 selected with both level bits set, output 1 left as it was: 0x1 | 0x6 = 0x7.
    Ok(code::kSetOutputs, BlockBytes().U32(kOutputWord, 0x6 | 1u << 17 | 1u << 18));
    EXPECT_EQ(model.outputs, 0x7);
    // Output 1 selected with no level bit is driven low: 0x7 becomes 0x6.
    Ok(code::kSetOutputs, BlockBytes().U32(kOutputWord, 0x1));
    EXPECT_EQ(model.outputs, 0x6);
    // Inputs follow the outputs, as far as they were asked for.
    EXPECT_EQ(W16(Ok(code::kGetInputs, BlockBytes().U16(kInputSelect, 7)), kInputLevels), 0x6);
    EXPECT_EQ(W16(Ok(code::kGetInputs, BlockBytes().U16(kInputSelect, 2)), kInputLevels), 0x2);
    // Once model.inputs is set, its 0x1 is read back instead of the outputs' 0x6.
    model.inputs = 0x1;
    EXPECT_EQ(W16(Ok(code::kGetInputs, BlockBytes().U16(kInputSelect, 7)), kInputLevels), 0x1);
    // The high byte of the select word carries the latch mode, 5 here, above the mask 7 in the low
    // byte.
    Ok(code::kSetLatchMode, BlockBytes().U16(kInputSelect, 5 << 8 | 7));
    EXPECT_EQ(model.latch, 5);
}

// Mode 34 uses offset16 and count16, modes from 128 up move their data through a tail of tail
// bytes, and the others use offset and count with data in i2cData.
struct I2cCase {
    const char* name;
    uint8_t address, mode, offset, count;
    uint16_t offset16, count16;
    size_t tail;
    uint16_t error;
    std::vector<uint8_t> data;  // read: expected in i2cData (or the tail for 128); write: sent
};

class BoardI2cTest : public BoardModelTest, public ::testing::WithParamInterface<I2cCase> {};

TEST_P(BoardI2cTest, Transfer) {
    const I2cCase& c = GetParam();
    Image eeprom;
    // Every EEPROM byte is its index XOR 0x55, so Pattern can predict any read.
    for (size_t i = 0; i < kImageBytes; ++i) eeprom[i] = static_cast<uint8_t>(i ^ 0x55);
    // Only 0xA8 gets this image, which is why the case addressed to 0xA6 gets no acknowledge.
    model.config.eeproms[0xA8] = eeprom;
    BlockBytes block(c.tail);
    block.I2c(c.address, c.mode, c.offset, c.count).U16(kOffset16, c.offset16).U16(kCount16, c.count16);
    // The write modes are 16, 17, 64 and 129, and every other mode reads. Modes from 128 up carry
    // their data at kTailStart instead of kI2cData.
    const bool write = c.mode == 16 || c.mode == 17 || c.mode == 64 || c.mode == 129;
    const size_t dataAt = c.mode >= 128 ? kTailStart : kI2cData;
    if (write) block.Bytes(dataAt, c.data);
    const auto out = Ok(code::kI2cTransfer, block);
    EXPECT_EQ(W16(out, kDriverError), c.error);
    // Each transfer is appended to busLog, failed ones included, so the last entry is this one.
    ASSERT_FALSE(model.busLog.empty());
    const BusTransfer& t = model.busLog.back();
    EXPECT_EQ(t.address, c.address);
    EXPECT_EQ(t.mode, c.mode);
    EXPECT_EQ(t.driverError, c.error);
    if (c.error) {
        // Nothing beyond i2cData is ever touched.
        EXPECT_EQ(out[kMuxValue], 0);
        return;
    }
    EXPECT_EQ(t.data, c.data);
    if (write) {
        const Image& now = model.config.eeproms.at(0xA8);
        // Mode 129 writes the image from byte 0 whatever the offset field holds; the other writes
        // start at c.offset.
        const size_t from = c.mode == 129 ? 0 : c.offset;
        for (size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(now[from + i], c.data[i]) << i;
    } else {
        EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.begin() + static_cast<long>(dataAt)));
    }
}

// Reproduces the EEPROM fill from byte from on, as (from + i) % 256 XOR 0x55. The modulo wraps
// reads past 255, as in Read16: bytes 250 to 255 give 0xAF to 0xAA, then bytes 0 and 1 give 0x55
// and 0x54.
std::vector<uint8_t> Pattern(size_t from, size_t count) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < count; ++i) v.push_back(static_cast<uint8_t>((from + i) % 256 ^ 0x55));
    return v;
}

// ReadFromTheStart ignores its offset of 99 and, on a fresh model, reads from byte 0. Short reads,
// short writes and Read16 refuse more than 8 bytes. Image transfers need a 256-byte tail, and an
// image write sends 256 bytes though its count is 255.
INSTANTIATE_TEST_SUITE_P(
    Modes, BoardI2cTest,
    ::testing::Values(
        I2cCase{"ReadAt", 0xA8, 33, 10, 4, 0, 0, 0, 0, Pattern(10, 4)},
        I2cCase{"ReadFromTheStart", 0xA8, 32, 99, 8, 0, 0, 0, 0, Pattern(0, 8)},
        I2cCase{"Read16", 0xA8, 34, 0xFF, 0xFF, 250, 8, 0, 0, {0xAF, 0xAE, 0xA9, 0xA8, 0xAB, 0xAA, 0x55, 0x54}},
        I2cCase{"WriteAt", 0xA8, 17, 20, 3, 0, 0, 0, 0, {1, 2, 3}},
        I2cCase{"ProgrammingWrite", 0xA8, 64, 200, 8, 0, 0, 0, 0, {9, 8, 7, 6, 5, 4, 3, 2}},
        I2cCase{"ImageRead", 0xA8, 128, 0, 0, 0, 0, 256, 0, Pattern(0, 256)},
        I2cCase{"ImageWriteIgnoresTheCount", 0xA8, 129, 0, 255, 0, 0, 256, 0, Pattern(7, 256)},
        I2cCase{"NobodyAnswers", 0xA6, 33, 0, 2, 0, 0, 0, kDriverErrorNoAcknowledge, {}},
        I2cCase{"ShortReadAboveEight", 0xA8, 33, 0, 9, 0, 0, 0, kDriverErrorBadStruct, {}},
        I2cCase{"ShortWriteAboveEight", 0xA8, 17, 0, 9, 0, 0, 0, kDriverErrorBadStruct, {}},
        I2cCase{"Read16AboveEight", 0xA8, 34, 0xFF, 0xFF, 0, 9, 0, kDriverErrorBadStruct, {}},
        I2cCase{"ImageReadWithoutRoom", 0xA8, 128, 0, 0, 0, 0, 254, kDriverErrorBadStruct, {}},
        I2cCase{"ImageWriteWithoutRoom", 0xA8, 129, 0, 0, 0, 0, 0, kDriverErrorBadStruct, {}},
        I2cCase{"UnknownMode", 0xA8, 99, 0, 1, 0, 0, 0, kDriverErrorBadStruct, {}}),
    [](const ::testing::TestParamInfo<I2cCase>& info) { return std::string(info.param.name); });

// Reading 2 bytes at offset 4 leaves the position at 6, so mode 32 then reads bytes 6 and 7 of the
// interface image, whose word there is 6.
TEST_F(BoardModelTest, AReadWithoutOffsetGoesOnWhereTheLastTransferEnded) {
    Ok(code::kI2cTransfer, BlockBytes().I2c(kInterfaceAddress, 33, 4, 2));
    const auto out = Ok(code::kI2cTransfer, BlockBytes().I2c(kInterfaceAddress, 32, 0, 2));
    EXPECT_EQ(W16(out, kI2cData), 6) << "the type word of the interface image";
}

TEST_F(BoardModelTest, ProbeAnswersWhetherTheAddressAcknowledges) {
    // A probe answers 1 or 0 in the first data byte. Each probe is also logged as a bus transfer,
    // hence three entries for three probes.
    EXPECT_EQ(Ok(code::kI2cProbe, BlockBytes().U8(kI2cAddress, kFrontEndAddress))[kI2cData], 1);
    EXPECT_EQ(Ok(code::kI2cProbe, BlockBytes().U8(kI2cAddress, kMultiplexerAddress))[kI2cData], 0);
    EXPECT_EQ(Ok(code::kI2cProbe, BlockBytes().U8(kI2cAddress, 0x90))[kI2cData], 1) << "the temperature sensor";
    EXPECT_EQ(model.busLog.size(), 3u);
}

TEST_F(BoardModelTest, Temperatures) {
    // Sensors are address and temperature pairs. Temperatures are signed, and -350 comes back
    // unchanged.
    model.config.temperatureSensors = {{0x90, 2512}, {0x92, -350}, {0x94, 4000}};
    auto out = Ok(code::kReadTemperatures, BlockBytes().U8(kI2cAddress, 0x92));
    EXPECT_EQ(I16(out, kTemperature), -350);
    out = Ok(code::kReadTemperatures, BlockBytes().U8(kI2cAddress, 0x96));
    EXPECT_EQ(W16(out, kDriverError), kDriverErrorNoAcknowledge);

    // With no address and a tail, the model lists all sensors: a count word, then the addresses,
    // then the temperatures. For 3 sensors the addresses sit at +2, +4 and +6 and the temperatures
    // at +8 to +12.
    out = Ok(code::kReadTemperatures, BlockBytes(34));
    EXPECT_EQ(W16(out, kTailStart), 3);
    EXPECT_EQ(W16(out, kTailStart + 2), 0x90);
    EXPECT_EQ(W16(out, kTailStart + 6), 0x94);
    EXPECT_EQ(I16(out, kTailStart + 8), 2512);
    EXPECT_EQ(I16(out, kTailStart + 12), 4000);

    // Ten sensors: a 34-byte tail holds eight of them, a 256-byte tail all ten.
    model.config.temperatureSensors.clear();
    for (uint8_t i = 0; i < 10; ++i) model.config.temperatureSensors.push_back({uint8_t(0x80 + 2 * i), int16_t(100 * i)});
    // A 34-byte tail fits 2 + 8 × 2 + 8 × 2 bytes, so 8 sensors, and the eighth temperature, 700,
    // sits at 2 + 16 + 14. With 256 bytes the tenth address, 0x80 + 18 = 0x92, sits at +2 + 18 and
    // its 900 at 2 + 20 + 18.
    out = Ok(code::kReadTemperatures, BlockBytes(34));
    EXPECT_EQ(W16(out, kTailStart), 8);
    EXPECT_EQ(I16(out, kTailStart + 2 + 16 + 14), 700);
    out = Ok(code::kReadTemperatures, BlockBytes(256));
    EXPECT_EQ(W16(out, kTailStart), 10);
    EXPECT_EQ(W16(out, kTailStart + 2 + 18), 0x92);
    EXPECT_EQ(I16(out, kTailStart + 2 + 20 + 18), 900);
    // A 1-byte tail cannot hold even the count word.
    out = Ok(code::kReadTemperatures, BlockBytes(1));
    EXPECT_EQ(W16(out, kDriverError), kDriverErrorBadStruct);
}

TEST_F(BoardModelTest, Humidity) {
    model.config.humiditySensor = true;
    model.config.humidityTemperature = 2150;
    model.config.humidity = 5525;
    auto out = Ok(code::kReadHumidity, BlockBytes());
    EXPECT_EQ(I16(out, kTemperature), 2150);
    EXPECT_EQ(I16(out, kHumidity), 5525);
    model.config.humiditySensor = false;
    // Without the humidity sensor the same request is refused as not supported.
    EXPECT_EQ(W16(Ok(code::kReadHumidity, BlockBytes()), kDriverError), kDriverErrorNotSupported);
}

// For each class and USB model, ModelOf must read back the model SetUsbModel set, and the low 12
// bits of the hardware word must stay 1. Probe, device-id block and humidity are each answered
// with 0 or refused with kDriverErrorNotSupported, following the table. Class 6 model 1 refuses
// all three, and only model 4 of classes 9 and 12 reads humidity.
TEST(BoardUsbModels, EachClassAndModelAnswersItsOwnRequests) {
    struct Case {
        int classCode, model;
        bool probe, deviceIdBlock, humidity;
    } cases[] = {
        {6, 1, false, false, false}, {6, 2, true, true, false}, {6, 4, true, true, false},
        {9, 1, true, false, false},  {9, 3, true, true, false}, {9, 4, true, true, true},
        {12, 2, true, true, false},  {12, 4, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "class " << c.classCode << " model " << c.model);
        BoardConfig config = DefaultBoard(c.classCode, "1");
        SetUsbModel(config, c.model);
        EXPECT_EQ(ModelOf(config), c.model);
        EXPECT_EQ(config.hardwareWord & 0x0FFF, 1);
        BoardModel model(config);
        // Handle is called directly, since a refused request still has a valid block and only its
        // driver error word matters.
        const auto error = [&](uint32_t request, BlockBytes block) {
            return W16(model.Handle(request, block).output, kDriverError);
        };
        const uint16_t refused = kDriverErrorNotSupported;
        EXPECT_EQ(error(code::kI2cProbe, BlockBytes()), c.probe ? 0 : refused);
        BlockBytes read(16);
        // Mode 132 reads the device-id block through a 16-byte tail.
        read.U8(kI2cMode, 132).U16(kCount16, 16);
        EXPECT_EQ(error(code::kDeviceIdBlock, read), c.deviceIdBlock ? 0 : refused);
        EXPECT_EQ(error(code::kReadHumidity, BlockBytes()), c.humidity ? 0 : refused);
    }
}

TEST_F(BoardModelTest, DeviceIdBlockThroughTheTail) {
    BlockBytes write(16);
    // Mode 130 writes 16 bytes at offset 240 from the tail, and mode 132 reads them back the same
    // way.
    write.U8(kI2cMode, 130).U16(kOffset16, 240).U16(kCount16, 16).Bytes(kTailStart, Pattern(0, 16));
    EXPECT_EQ(W16(Ok(code::kDeviceIdBlock, write), kDriverError), 0);
    BlockBytes read(16);
    read.U8(kI2cMode, 132).U16(kOffset16, 240).U16(kCount16, 16);
    const auto out = Ok(code::kDeviceIdBlock, read);
    EXPECT_TRUE(std::equal(out.begin() + kTailStart, out.begin() + kTailStart + 16, Pattern(0, 16).begin()));
    // The byte before the written range reads 0xFF.
    EXPECT_EQ(model.deviceIdBlock[239], 0xFF);
    read.U16(kOffset16, 241);
    // Offset 240 with 16 bytes was accepted, but 241 + 16 = 257 is refused, so the block ends at
    // byte 256. A count of 17 with this 16-byte tail is refused as well.
    EXPECT_EQ(W16(Ok(code::kDeviceIdBlock, read), kDriverError), kDriverErrorBadStruct);
    read.U16(kOffset16, 0).U16(kCount16, 17);
    EXPECT_EQ(W16(Ok(code::kDeviceIdBlock, read), kDriverError), kDriverErrorBadStruct);
}

TEST(BoardChannelRequest, CompletesWithTheEventWords) {
    std::vector<uint8_t> buffer(kChannelRequestSize, 0);
    Put32(buffer.data(), 4, 0xFFFFFFFF);
    // ChannelAnswer keeps what the caller wrote at offset 4 and puts the two event words at 8 and
    // 12, answering with status 0 and the full buffer size.
    const Answer a = BoardModel::ChannelAnswer(buffer, 0x11, 0x22);
    EXPECT_EQ(a.status, 0u);
    ASSERT_EQ(a.output.size(), kChannelRequestSize);
    EXPECT_EQ(Get32(a.output.data(), 4), 0xFFFFFFFFu);
    EXPECT_EQ(Get32(a.output.data(), 8), 0x11u);
    EXPECT_EQ(Get32(a.output.data(), 12), 0x22u);
}

TEST_F(BoardModelTest, AcquisitionTime) {
    struct Case {
        int16_t workMode;
        uint16_t counter, divider, scans, burstRepeat;
        // Scan time follows from the numbers as counter × divider × 125 ns, for example 100 × 800
        // × 125 = 10 ms. Work mode 1 multiplies it by the scan count, and mode 2 multiplies it by
        // the scan count and the burst repeat. 65000 × 64000 × 125 ns = 520 s overflows 32 bits,
        // and a counter of 0 gives 0.
        uint64_t ns;
    } cases[] = {
        {0, 100, 800, 5, 3, 10'000'000},       // one scan of 10 ms whatever the count
        {1, 100, 800, 5, 3, 50'000'000},       // five averaged scans
        {2, 100, 800, 5, 3, 150'000'000},      // 3 x 5 burst scans
        {0, 65000, 64000, 1, 1, 520'000'000'000},
        {0, 0, 800, 1, 1, 0},
    };
    for (const Case& c : cases) {
        BlockBytes block;
        block.U16(kWorkMode, static_cast<uint16_t>(c.workMode)).U16(kIntegrationCounter, c.counter)
            .U16(kClockDivider, c.divider).U16(kScanCount, c.scans).U16(kBurstRepeat, c.burstRepeat);
        EXPECT_EQ(model.AcquisitionNanoseconds(block), c.ns) << c.workMode << " " << c.counter;
    }
    // Once parameters are written, the acquisition runs with them.
    Ok(code::kWriteParameters, BlockBytes().Acquisition(200, 800, 16));
    // The written counter of 200 wins over the 100 in the block passed: 200 × 800 × 125 ns = 20
    // ms.
    EXPECT_EQ(model.AcquisitionNanoseconds(BlockBytes().Acquisition(100, 800, 16)), 20'000'000u);
}

TEST_F(BoardModelTest, CountsGrowWithTheIntegrationTimeAndTheShutterDarkensThem) {
    // A counter of 50 with divider 800 is 5 ms and 100 is 10 ms, both read at pixel 1126 of a
    // 2048-pixel scan.
    auto peak = [&](uint16_t counter) { return I32(Acquire(BlockBytes().Acquisition(counter, 800, 2048)), kScanData + 4 * 1126); };
    const int32_t shortTime = peak(50);
    const int32_t longTime = peak(100);
    // The dark level of 1000 counts, reported in hundredths.
    const int32_t darkLevel = 100 * 1000;
    // 5 ms of the default source at the default sensor's pixel 1126, noise 4.
    const SensorBlock sensor;
    const double c[5] = {sensor.c[0], sensor.c[1], sensor.c[2], sensor.c[3], sensor.c[4]};
    const double nm = PolynomialWavelength(c, 1126);
    EXPECT_NEAR(shortTime - darkLevel, 100 * 5 * Responsivity(nm) * DefaultSource().At(nm), 100 * 5);
    // Doubling the integration time doubles the light above dark, within 10 counts.
    EXPECT_NEAR(longTime - darkLevel, 2 * (shortTime - darkLevel), 100 * 10);
    // The curve is smooth: the ends get less light than the middle.
    const auto scan = Acquire(BlockBytes().Acquisition(100, 800, 2048));
    EXPECT_LT(I32(scan, kScanData), I32(scan, kScanData + 4 * 1126));
    EXPECT_EQ(I32(scan, kScanData + 4 * 2048), 0) << "nothing past spectrumPixels";

    // The default shutter is output 2, closed while it is high.
    Ok(code::kSetOutputs, BlockBytes().U32(kOutputWord, 0x2 | 1u << 17));
    const auto dark = Acquire(BlockBytes().Acquisition(100, 800, 2048));
    for (size_t p : {0u, 1126u, 2047u}) EXPECT_NEAR(I32(dark, kScanData + 4 * p), darkLevel, 100 * 4) << p;
    // With the shutter moved to output 1, which is low, light comes through again.
    model.config.shutter = ShutterLine{1, true};
    EXPECT_GT(I32(Acquire(BlockBytes().Acquisition(100, 800, 2048)), kScanData + 4 * 1126), 2 * darkLevel);
    model.config.shutter = ShutterLine{0, true};
    Ok(code::kSetOutputs, BlockBytes().U32(kOutputWord, 0x7 | 7u << 16));
    EXPECT_GT(I32(Acquire(BlockBytes().Acquisition(100, 800, 2048)), kScanData + 4 * 1126), 2 * darkLevel);
}

// Dark levels outside the signed 16-bit range clip to 32767 or -32768, sent as 3276700 and
// -3276800. With kFlagWarning1Check set, clipping high gives status 199 and clipping low gives
// 198. Flags of 0 or 0x10, or a dark level in range, leave the status at 0.
TEST_F(BoardModelTest, ClippedCountsWarnOnlyWithTheWarningCheckOn) {
    struct Case {
        double dark;
        uint32_t flags;
        uint16_t status;
    } cases[] = {
        {40000, 0, 0}, {40000, kFlagWarning1Check, 199}, {-40000, kFlagWarning1Check, 198},
        {-40000, 0x10, 0}, {1000, kFlagWarning1Check, 0},
    };
    for (const Case& c : cases) {
        model.config.spectrum.darkLevel = c.dark;
        const auto out = Acquire(BlockBytes().Acquisition(1, 800, 64).U32(kFlags, c.flags));
        EXPECT_EQ(W16(out, kStatus), c.status) << c.dark << " " << c.flags;
        if (c.dark > 32767) {
            EXPECT_EQ(I32(out, kScanData), 3276700);
        } else if (c.dark < -32768) {
            EXPECT_EQ(I32(out, kScanData), -3276800);
        }
    }
}

// With the type-11 front end, counts go out less 32768: a dark level of 50000 reads as 100 × 17232
// with no warning, and 70000 clips at 65535 and warns with 199.
TEST_F(BoardModelTest, UnsignedFrontEndsSendTheirCountsLess32768) {
    model.config.eeproms[kFrontEndAddress] = FrontEndImage(11, 2000);
    model.config.spectrum.darkLevel = 50000;
    model.config.spectrum.noise = 0;
    auto out = Acquire(BlockBytes().Acquisition(0, 800, 8).U32(kFlags, kFlagWarning1Check));
    EXPECT_EQ(I32(out, kScanData), 100 * (50000 - 32768));
    EXPECT_EQ(W16(out, kStatus), 0);
    model.config.spectrum.darkLevel = 70000;
    out = Acquire(BlockBytes().Acquisition(0, 800, 8).U32(kFlags, kFlagWarning1Check));
    EXPECT_EQ(I32(out, kScanData), 100 * (65535 - 32768));
    EXPECT_EQ(W16(out, kStatus), 199);
}

// Work mode 2 with 3 scans and a burst repeat of 2 gives 6 scans of 16 pixels as 16-bit counts,
// not hundredths, in a tail of 2 × 16 × 6 = 192 bytes. Scan data stays 0, and the counters read 6
// and 1.
TEST_F(BoardModelTest, BurstScansGoToTheTailAsCounts) {
    model.config.spectrum.noise = 0;
    const size_t pixels = 16, scans = 2 * 3;
    BlockBytes block(2 * pixels * scans);
    block.Acquisition(0, 800, pixels).U16(kWorkMode, 2).U16(kScanCount, 3).U16(kBurstRepeat, 2);
    const auto out = Acquire(block);
    EXPECT_EQ(W16(out, kDriverError), 0);
    for (size_t i = 0; i < pixels * scans; ++i) EXPECT_EQ(I16(out, kTailStart + 2 * i), 1000) << i;
    EXPECT_EQ(I32(out, kScanData), 0);
    EXPECT_EQ(I16(out, kScanCounterA), 6);
    EXPECT_EQ(I16(out, kScanCounterB), 1);

    BlockBytes small(2 * pixels * scans - 2);
    small.Acquisition(0, 800, pixels).U16(kWorkMode, 2).U16(kScanCount, 3).U16(kBurstRepeat, 2);
    // A tail 2 bytes short of the 192 is refused with kDriverErrorBurstBuffer.
    EXPECT_EQ(W16(Acquire(small), kDriverError), kDriverErrorBurstBuffer);
    // No scans at all still may not name more pixels than the tail holds.
    BlockBytes none(64);
    none.Acquisition(0, 800, 0x7FFFFFFF).U16(kWorkMode, 2).U16(kScanCount, 0);
    EXPECT_EQ(W16(Acquire(none), kDriverError), kDriverErrorBurstBuffer);
}

TEST_F(BoardModelTest, MultiRowDataGoToTheTailInHundredths) {
    model.config.spectrum.noise = 0;
    BlockBytes block(4 * 2 * 100);
    // Multi-row data is 200 pixels of 32-bit hundredths in the tail, 4 × 200 = 800 bytes; a tail
    // one byte short is a bad struct.
    block.Acquisition(0, 800, 2 * 100).U32(kFlags, kFlagMultiRow);
    const auto out = Acquire(block);
    EXPECT_EQ(W16(out, kDriverError), 0);
    EXPECT_EQ(I32(out, kTailStart), 100000);
    EXPECT_EQ(I32(out, kTailStart + 4 * 199), 100000);
    BlockBytes small(4 * 2 * 100 - 1);
    small.Acquisition(0, 800, 2 * 100).U32(kFlags, kFlagMultiRow);
    EXPECT_EQ(W16(Acquire(small), kDriverError), kDriverErrorBadStruct);
    // Without the multi-row flag, 8353 pixels or a negative count are refused as bad structs.
    EXPECT_EQ(W16(Acquire(BlockBytes().Acquisition(0, 800, 8353)), kDriverError), kDriverErrorBadStruct);
    EXPECT_EQ(W16(Acquire(BlockBytes().Acquisition(0, 800, -1)), kDriverError), kDriverErrorBadStruct);
}

TEST_F(BoardModelTest, StatusWordsForTheNextAcquisitions) {
    // statusWord is reported by the next statusCount acquisitions only. Other requests report 0
    // and do not use it up.
    model.statusWord = 196;
    model.statusCount = 2;
    EXPECT_EQ(W16(Acquire(BlockBytes().Acquisition(10, 800, 8)), kStatus), 196);
    EXPECT_EQ(W16(Ok(code::kSetOutputs, BlockBytes()), kStatus), 0) << "only acquisitions";
    EXPECT_EQ(W16(Acquire(BlockBytes().Acquisition(10, 800, 8)), kStatus), 196);
    EXPECT_EQ(W16(Acquire(BlockBytes().Acquisition(10, 800, 8)), kStatus), 0);
    model.statusWord = 4711;
    // A count of -1 does not run out in the three acquisitions tried.
    model.statusCount = -1;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(W16(Acquire(BlockBytes().Acquisition(10, 800, 8)), kStatus), 4711);
}

TEST_F(BoardModelTest, AveragesAreHundredthsOfTheMean) {
    // Eight averaged scans with noise 50 stay near 100000, yet some values are not multiples of
    // 100, so the mean keeps its fraction in hundredths instead of being rounded to whole counts.
    model.config.spectrum.noise = 50;
    BlockBytes block;
    block.Acquisition(0, 800, 512).U16(kWorkMode, 1).U16(kScanCount, 8);
    const auto out = Acquire(block);
    bool fractional = false;
    for (size_t p = 0; p < 512; ++p) {
        const int32_t v = I32(out, kScanData + 4 * p);
        EXPECT_NEAR(v, 100000, 5000);
        fractional |= v % 100 != 0;
    }
    EXPECT_TRUE(fractional);
    EXPECT_EQ(I16(out, kScanCounterA), 8);
}

}  // namespace
}  // namespace sim::board
