/*
 * Emulates one board's driver: a request block is decoded, BoardModel::Handle dispatches it by
 * code to a state change or to a handler that writes results back into the same buffer, and the
 * version, status and driver-error words are stamped last on every answer. An injected error in
 * driverErrors replaces a request's normal action entirely. The handlers share the board's state:
 * config's EEPROM images and sensors, the per-address EEPROM pointers, the output bits, the stored
 * parameters, the running flag and the bounded bus log. Acquisitions generate noisy scans from the
 * fixed wavelength polynomial and write either raw 16-bit bursts or averaged hundredths.
 */
#include "board_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "block_layout.h"
#include "light_source_bus.h"

namespace sim::board {
namespace {

using namespace layout;

// Averaging takes the mean of at most this many generated scans: the counts
// it gives are the same in kind, and a long average costs no more.
constexpr uint32_t kMostAveragedScans = 16;

// Bytes after the fixed block. It assumes the buffer holds at least kBlockSize bytes, as
// CheckShape requires of block requests.
size_t TailLength(const std::vector<uint8_t>& buffer) { return buffer.size() - kBlockSize; }

// Copies the 32-bit word into a float with memcpy, so the bytes are read as an IEEE float rather
// than converted as an integer.
float GetFloat(const uint8_t* b, size_t at) {
    const uint32_t bits = Get32(b, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// c0..c4 of the first sensor block: the front end's, else the multiplexer's
// first; the default sensor's when neither image is there.
void StartingWavelengthPoly(const BoardConfig& config, double poly[5]) {
    // A default-constructed SensorBlock supplies the coefficients used when no image is present.
    const SensorBlock fallback;
    for (int k = 0; k < 5; ++k) poly[k] = fallback.c[k];
    size_t block = 0, c4 = 0;
    const Image* image = nullptr;
    // The front end wins over the multiplexer. For the front end, c0..c3 come from offsets 24, 28,
    // 32 and 36, and c4 from offset 40.
    if (auto it = config.eeproms.find(kFrontEndAddress); it != config.eeproms.end()) {
        image = &it->second;
        block = 16;
        c4 = 40;
    } else if (auto mux = config.eeproms.find(kMultiplexerAddress); mux != config.eeproms.end()) {
        image = &mux->second;
        block = 16;
        c4 = 208;
    }
    if (!image) return;
    for (int k = 0; k < 4; ++k) poly[k] = GetFloat(image->data(), block + 8 + 4 * static_cast<size_t>(k));
    poly[4] = GetFloat(image->data(), c4);
    // Any NaN or infinity read from the image becomes 0, so the light curve built from these
    // coefficients stays finite.
    for (int k = 0; k < 5; ++k)
        if (!std::isfinite(poly[k])) poly[k] = 0.0;
}

// Takes the type word at offset 6 of the front-end image. Types 9 and 11 give unsigned counts, and
// a board without a front-end image gives signed counts.
bool UnsignedFrontEnd(const BoardConfig& config) {
    auto it = config.eeproms.find(kFrontEndAddress);
    if (it == config.eeproms.end()) return false;
    const uint16_t type = Get16(it->second.data(), 6);
    return type == 9 || type == 11;
}

}  // namespace

// Reads every field at its layout offset with no range checks. Fields declared signed are cast
// from their 16- or 32-bit words, and i2cData is copied whole (kI2cDataSize bytes) whatever
// i2cCount says.
BlockFields DecodeBlock(const uint8_t* b) {
    BlockFields f;
    f.sensorWorkMode = static_cast<int16_t>(Get16(b, kSensorWorkMode));
    f.workMode = static_cast<int16_t>(Get16(b, kWorkMode));
    f.clockDivider = Get16(b, kClockDivider);
    f.integrationCounter = Get16(b, kIntegrationCounter);
    f.deletingCounter = Get16(b, kDeletingCounter);
    f.readoutPixels = Get16(b, kReadoutPixels);
    f.scanCount = Get16(b, kScanCount);
    f.flashMode = Get8(b, kFlashMode);
    f.flashFlags = Get8(b, kFlashFlags);
    f.muxModeWord = static_cast<int16_t>(Get16(b, kMuxModeWord));
    f.muxChannelWord = static_cast<int16_t>(Get16(b, kMuxChannelWord));
    f.reserved22 = static_cast<int16_t>(Get16(b, kReserved22));
    f.reserved24 = static_cast<int16_t>(Get16(b, kReserved24));
    f.triggerTimeout = Get32(b, kTriggerTimeout);
    f.outputWord = Get32(b, kOutputWord);
    f.inputSelect = Get16(b, kInputSelect);
    f.flags = Get32(b, kFlags);
    f.triggerDelay = Get16(b, kTriggerDelay);
    f.totalPixels = static_cast<int32_t>(Get32(b, kTotalPixels));
    f.channelPixels = Get16(b, kChannelPixels);
    f.inputSource = Get16(b, kInputSource);
    f.i2cAddress = Get8(b, kI2cAddress);
    f.i2cMode = Get8(b, kI2cMode);
    f.i2cOffset = Get8(b, kI2cOffset);
    f.i2cCount = Get8(b, kI2cCount);
    std::memcpy(f.i2cData, b + kI2cData, kI2cDataSize);
    f.muxValue = Get8(b, kMuxValue);
    f.specBuffer = Get16(b, kSpecBuffer);
    f.spectrumPixels = static_cast<int32_t>(Get32(b, kSpectrumPixels));
    f.configuredPixels = Get16(b, kConfiguredPixels);
    f.technologyWord = Get16(b, kTechnologyWord);
    f.frontEndType = Get8(b, kFrontEndType);
    f.sensorCode = Get8(b, kSensorCode);
    f.offset16 = Get16(b, kOffset16);
    f.count16 = Get16(b, kCount16);
    f.burstRepeat = Get16(b, kBurstRepeat);
    f.interfaceImageWord = Get16(b, kInterfaceImageWord);
    f.tailWords = Get32(b, kTailWords);
    return f;
}

// Includes kOpenRequest and kChannelRequest even though Handle gives them no action of their own.
bool IsKnownCode(uint32_t c) {
    switch (c) {
        case code::kDeinitialize:
        case code::kWriteParameters:
        case code::kAcquire:
        case code::kSetOutputs:
        case code::kGetInputs:
        case code::kI2cTransfer:
        case code::kSetLatchMode:
        case code::kOpenRequest:
        case code::kReadTemperatures:
        case code::kReadHumidity:
        case code::kChannelRequest:
        case code::kI2cProbe:
        case code::kDeviceIdBlock:
        case code::kIdentify:
            return true;
        default:
            return false;
    }
}

// Checks run in this order: an unknown code fails before any length is looked at, then unequal
// lengths fail. For example, a known block code with 100 bytes in and 100 out reaches the last
// line and fails because 100 < kBlockSize.
uint32_t CheckShape(uint32_t c, size_t inputLength, uint32_t outputLength) {
    if (!IsKnownCode(c)) return win::ERROR_INVALID_FUNCTION;
    if (outputLength != inputLength) return win::ERROR_INVALID_PARAMETER;
    if (c == code::kChannelRequest) return inputLength == kChannelRequestSize ? 0 : win::ERROR_INVALID_PARAMETER;
    return inputLength >= kBlockSize ? 0 : win::ERROR_INVALID_PARAMETER;
}

BoardModel::BoardModel(const BoardConfig& cfg)
    : config(cfg), noise_(std::hash<std::string>{}(cfg.instance) ^ static_cast<uint64_t>(cfg.classCode) << 56) {
    // The device ID block starts all 0xFF until a WriteIdBlock transfer changes it.
    deviceIdBlock.fill(0xFF);
    // Fixed once here, so later EEPROM writes do not move where the light falls.
    StartingWavelengthPoly(cfg, wavelengthPoly_);
}

// Puts the two event words at bytes 8 and 12, so the buffer needs at least 16 bytes. The Windows
// status is always 0.
Answer BoardModel::ChannelAnswer(std::vector<uint8_t> buffer, uint32_t word1, uint32_t word2) {
    Put32(buffer.data(), 8, word1);
    Put32(buffer.data(), 12, word2);
    return Answer{0, std::move(buffer)};
}

BlockFields BoardModel::AcquisitionParameters(const BlockFields& request) const {
    return parameters ? *parameters : request;
}

namespace {
// Work mode 2 (burst) gives burstRepeat × scanCount, which may be 0: 3 × 4 = 12. Mode 1 gives
// scanCount but at least 1. Every other mode gives 1.
uint64_t ScansOf(const BlockFields& p) {
    if (p.workMode == 2) return uint64_t{p.burstRepeat} * p.scanCount;
    if (p.workMode == 1) return std::max<uint64_t>(1, p.scanCount);
    return 1;
}
}  // namespace

uint64_t BoardModel::AcquisitionNanoseconds(const std::vector<uint8_t>& request) const {
    // A request too short to decode takes no time.
    if (request.size() < kBlockSize) return 0;
    const BlockFields p = AcquisitionParameters(DecodeBlock(request.data()));
    // One count of the integration counter is divider / 8 MHz = divider x 125 ns.
    const uint64_t perScan = uint64_t{p.integrationCounter} * p.clockDivider * 125u;
    // Example: counter 100 and divider 4 give 50 000 ns per scan, and work mode 1 with scanCount
    // 10 gives 500 000 ns.
    return perScan * ScansOf(p);
}

// Outputs are numbered 1..16 and map to bits 0..15; any number outside that range reads as low.
bool BoardModel::OutputHigh(int output) const { return output >= 1 && output <= 16 && ((outputs >> (output - 1)) & 1); }

bool BoardModel::ShutterClosed() const {
    const int out = config.shutter.output;
    if (out < 1 || out > 16) return false;
    // The shutter is closed when the output's level matches closedWhenHigh. An unset or
    // out-of-range output means the shutter is never closed.
    return OutputHigh(out) == config.shutter.closedWhenHigh;
}

bool BoardModel::Answers(uint8_t address) const {
    // An address answers if it has an EEPROM image, a light source or a temperature sensor. The
    // cooled controller is not counted here.
    if (config.eeproms.count(address) || LightSourceAnswers(config.lightSources, address)) return true;
    return std::any_of(config.temperatureSensors.begin(), config.temperatureSensors.end(),
                       [&](const TemperatureSensor& s) { return s.address == address; });
}

// An EEPROM gives its bytes; a temperature sensor its reading, low byte first,
// at every register.
uint8_t BoardModel::ReadByte(uint8_t address, uint16_t offset) const {
    auto it = config.eeproms.find(address);
    // Offsets wrap modulo kImageBytes, so reads past the end of an image start again at its first
    // byte.
    if (it != config.eeproms.end()) return it->second[offset % kImageBytes];
    for (const TemperatureSensor& s : config.temperatureSensors)
        if (s.address == address) return static_cast<uint8_t>(static_cast<uint16_t>(s.hundredths) >> (offset % 2 * 8));
    // An address with no device reads 0xFF.
    return 0xFF;
}

void BoardModel::WriteByte(uint8_t address, uint16_t offset, uint8_t value) {
    auto it = config.eeproms.find(address);
    // Only EEPROM images take writes; writes to sensors or unknown addresses are dropped.
    if (it != config.eeproms.end()) it->second[offset % kImageBytes] = value;
}

void BoardModel::LogTransfer(BusTransfer transfer) {
    busLog.push_back(std::move(transfer));
    // The log keeps at most Board::kMostLogged transfers and drops the oldest first.
    if (busLog.size() > Board::kMostLogged) busLog.pop_front();
}

Answer BoardModel::Handle(uint32_t c, std::vector<uint8_t> buffer) {
    uint8_t* b = buffer.data();
    const BlockFields f = DecodeBlock(b);
    uint16_t status = 0;
    uint16_t error = 0;
    uint16_t info = 0;
    // Each injected error consumes one request and is erased once its count reaches 0 or below.
    // While it lasts, the code's real action is skipped, including any change of state.
    auto injected = driverErrors.find(c);
    if (injected != driverErrors.end()) {
        error = injected->second.error;
        info = injected->second.info;
        if (--injected->second.count <= 0) driverErrors.erase(injected);
    } else {
        switch (c) {
            case code::kDeinitialize:
                running = false;
                break;
            case code::kWriteParameters:
                // Writing parameters stores the whole block for later acquisitions and restarts a
                // board stopped by Deinitialize.
                parameters = f;
                running = true;
                break;
            case code::kAcquire:
                error = Acquire(f, buffer, &status);
                break;
            case code::kSetOutputs:
                // The low 16 bits select which outputs change and bits 16..31 give their new
                // levels. For example, 0x00010001 sets output 1 high, 0x00000001 sets it low, and
                // 0 changes nothing.
                for (int n = 1; n <= 16; ++n) {
                    if (!((f.outputWord >> (n - 1)) & 1)) continue;
                    const uint16_t bit = static_cast<uint16_t>(1u << (n - 1));
                    outputs = (f.outputWord >> (15 + n)) & 1 ? static_cast<uint16_t>(outputs | bit)
                                                             : static_cast<uint16_t>(outputs & ~bit);
                }
                break;
            case code::kGetInputs:
                // Injected inputs take precedence; otherwise the inputs echo the outputs. The
                // levels are masked by the low byte of inputSelect.
                Put16(b, kInputLevels, static_cast<uint16_t>(inputs.value_or(outputs) & (f.inputSelect & 0xFF)));
                break;
            case code::kSetLatchMode:
                // Bits 8..10 of inputSelect give the latch mode, 0..7.
                latch = static_cast<uint8_t>((f.inputSelect >> 8) & 7);
                break;
            case code::kI2cTransfer:
                error = I2cTransfer(f, buffer);
                break;
            case code::kReadTemperatures:
                error = ReadTemperatures(f, buffer);
                break;
            case code::kReadHumidity:
                if (!config.humiditySensor) {
                    error = kDriverErrorNotSupported;
                } else {
                    Put16(b, kTemperature, static_cast<uint16_t>(config.humidityTemperature));
                    Put16(b, kHumidity, static_cast<uint16_t>(config.humidity));
                }
                break;
            case code::kI2cProbe: {
                if (!config.answersProbe) {
                    error = kDriverErrorNotSupported;
                    break;
                }
                const bool answers = Answers(f.i2cAddress);
                // The probe answers 1 or 0 in the first data byte and is logged with no data.
                b[kI2cData] = answers ? 1 : 0;
                LogTransfer(BusTransfer{f.i2cAddress, 0, 0, 0, false, 0, {}});
                break;
            }
            case code::kDeviceIdBlock:
                error = config.answersDeviceIdBlock ? DeviceIdTransfer(f, buffer) : kDriverErrorNotSupported;
                break;
            case code::kIdentify:
                Put8(b, kDeviceId, config.interfaceId);
                break;
            case code::kOpenRequest:
            default:
                break;
        }
    }
    // The pointer is taken again because the handlers received the vector itself.
    b = buffer.data();
    Put16(b, kFirmwareVersion, config.firmwareVersion);
    Put16(b, kPldVersion, config.pldVersion);
    Put16(b, kVersionWord3, config.versionWord3);
    Put16(b, kHardwareWord, config.hardwareWord);
    // A driver error clears any status word the acquisition set.
    Put16(b, kStatus, error ? 0 : status);
    Put16(b, kDriverError, error);
    Put16(b, kDriverErrorInfo, info);
    // The Windows status is always 0; driver failures travel inside the block.
    return Answer{0, std::move(buffer)};
}

uint16_t BoardModel::Acquire(const BlockFields& request, std::vector<uint8_t>& buffer, uint16_t* status) {
    // After Deinitialize, every acquisition fails until parameters are written again.
    if (!running) return kDriverErrorStopped;
    const BlockFields p = AcquisitionParameters(request);
    if (p.spectrumPixels < 0) return kDriverErrorBadStruct;
    const size_t pixels = static_cast<size_t>(p.spectrumPixels);
    const size_t tail = TailLength(buffer);
    const bool burst = p.workMode == 2;
    const bool multiRow = (p.flags & kFlagMultiRow) != 0;
    const uint64_t scans = ScansOf(p);
    // In a burst, the scans are stored back to back in the tail at 2 bytes per pixel. With a
    // 1000-byte tail and 100 pixels, at most 1000 / 200 = 5 scans fit.
    if (burst) {
        // Even a burst of no scans must not name more pixels than the tail holds.
        if (pixels != 0 && (pixels > tail / 2 || scans > tail / (2 * pixels))) return kDriverErrorBurstBuffer;
    } else if (multiRow) {
        // Multi-row averages go to the tail at 4 bytes per pixel, and plain averages go to the
        // block's kScanDataValues slots.
        if (pixels * 4 > tail) return kDriverErrorBadStruct;
    } else if (pixels > kScanDataValues) {
        return kDriverErrorBadStruct;
    }
    ScanSetup setup;
    setup.pixels = pixels;
    // The integration time in milliseconds is counter × divider / 8000; counter 100 and divider 4
    // give 0.05 ms.
    setup.integrationMs = double(p.integrationCounter) * p.clockDivider / 8000.0;
    setup.shutterClosed = ShutterClosed();
    setup.unsignedCounts = UnsignedFrontEnd(config);
    // The filter's transmittance applies only while the log filter's output is high.
    if (OutputHigh(config.logFilter.output)) setup.filter = config.logFilter.transmittance;
    ClipState clip;
    std::vector<int16_t> scan(pixels);
    const double* lamp = light_.For(config.spectrum, wavelengthPoly_, pixels).data();
    uint8_t* b = buffer.data();
    if (burst) {
        for (uint64_t s = 0; s < scans; ++s) {
            GenerateScan(config.spectrum, noise_, setup, lamp, scan.data(), &clip);
            // Scan s starts at kTailStart + s × pixels × 2; each count's 16 bits are stored as
            // they stand.
            uint8_t* at = b + kTailStart + s * pixels * 2;
            for (size_t i = 0; i < pixels; ++i) Put16(at, 2 * i, static_cast<uint16_t>(scan[i]));
        }
    } else {
        // At most 16 scans are generated; for 100 requested scans the mean is taken over 16.
        const uint64_t generated = std::min<uint64_t>(scans, kMostAveragedScans);
        std::vector<int64_t> sum(pixels, 0);
        for (uint64_t s = 0; s < generated; ++s) {
            GenerateScan(config.spectrum, noise_, setup, lamp, scan.data(), &clip);
            for (size_t i = 0; i < pixels; ++i) sum[i] += scan[i];
        }
        // Each pixel's mean is written as a signed 32-bit count of hundredths. For example, a sum
        // of 300 over 16 scans gives round(30000 / 16) = 1875.
        const size_t at = multiRow ? kTailStart : kScanData;
        for (size_t i = 0; i < pixels; ++i) {
            // One scan's hundredths are whole already.
            const double hundredths = generated == 1 ? 100.0 * double(sum[i])
                                                     : std::round(100.0 * double(sum[i]) / double(generated));
            Put32(b, at + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(hundredths)));
        }
    }
    // Counter A advances by the number of scans and counter B by one per acquisition; both wrap at
    // 16 bits.
    scanCounterA = static_cast<int16_t>(scanCounterA + static_cast<int16_t>(scans));
    scanCounterB = static_cast<int16_t>(scanCounterB + 1);
    Put16(b, kScanCounterA, static_cast<uint16_t>(scanCounterA));
    Put16(b, kScanCounterB, static_cast<uint16_t>(scanCounterB));
    // A forced status word wins: a positive count runs out, while a negative count never does.
    // Otherwise the warning check reports 199 for high clipping before 198 for low clipping.
    if (statusCount != 0) {
        *status = statusWord;
        if (statusCount > 0) --statusCount;
    } else if (p.flags & kFlagWarning1Check) {
        if (clip.high) *status = 199;
        else if (clip.low) *status = 198;
    }
    return 0;
}

uint16_t BoardModel::I2cTransfer(const BlockFields& f, std::vector<uint8_t>& buffer) {
    uint8_t* b = buffer.data();
    BusTransfer t;
    t.address = f.i2cAddress;
    t.mode = f.i2cMode;
    // Every exit goes through finish, so failed transfers are logged with their error as well.
    const auto finish = [&](uint16_t error) {
        t.driverError = error;
        LogTransfer(t);
        return error;
    };
    // The cooled controller's address is served first and accepts only plain write and read. The
    // transfer's bytes are logged only when it succeeds.
    if (config.cooledController && f.i2cAddress == kCooledControllerAddress) {
        t.write = f.i2cMode == kModeWrite;
        t.count = f.i2cCount;
        if (f.i2cCount > kI2cDataSize || (f.i2cMode != kModeWrite && f.i2cMode != kModeRead))
            return finish(kDriverErrorBadStruct);
        const uint16_t error = config.cooledController->Transfer(t.write, f.i2cData, b + kI2cData, f.i2cCount);
        if (error == 0) t.data.assign(t.write ? f.i2cData : b + kI2cData, (t.write ? f.i2cData : b + kI2cData) + f.i2cCount);
        return finish(error);
    }
    // Addresses claimed by light sources go next and never reach the EEPROM pointer.
    if (ClaimsLightSourceAddress(config.lightSources, f.i2cAddress))
        return finish(LightSourceTransfer(config.lightSources, f.i2cAddress, f.i2cMode, f.i2cOffset, f.i2cCount,
                                          b + kI2cData, &t));
    // A missing pointer is created at 0 the first time its address is used.
    uint16_t& pointer = eepromPointer[f.i2cAddress];
    switch (f.i2cMode) {
        case kModeWrite:
        case kModeWriteAt:
        case kModeProgram:
        case kModeRead:
        case kModeReadAt: {
            const bool write = f.i2cMode == kModeWrite || f.i2cMode == kModeWriteAt || f.i2cMode == kModeProgram;
            // Plain Write and Read continue from the address's pointer, while the At modes and
            // Program start at i2cOffset.
            const bool fromPointer = f.i2cMode == kModeWrite || f.i2cMode == kModeRead;
            t.write = write;
            t.offset = fromPointer ? pointer : f.i2cOffset;
            t.count = f.i2cCount;
            if (f.i2cCount > kI2cDataSize) return finish(kDriverErrorBadStruct);
            // The count is checked before the acknowledge, so an oversized transfer to a silent
            // address reports a bad struct.
            if (!Answers(f.i2cAddress)) return finish(kDriverErrorNoAcknowledge);
            for (uint16_t i = 0; i < f.i2cCount; ++i) {
                const uint16_t at = static_cast<uint16_t>(t.offset + i);
                if (write) {
                    WriteByte(f.i2cAddress, at, f.i2cData[i]);
                    t.data.push_back(f.i2cData[i]);
                } else {
                    b[kI2cData + i] = ReadByte(f.i2cAddress, at);
                    t.data.push_back(b[kI2cData + i]);
                }
            }
            // In every one of these modes the pointer moves to just past the last byte, wrapping
            // modulo kImageBytes.
            pointer = static_cast<uint16_t>((t.offset + f.i2cCount) % kImageBytes);
            return finish(0);
        }
        // A 16-bit offset and count read that leaves the pointer untouched.
        case kModeRead16: {
            t.offset = f.offset16;
            t.count = f.count16;
            if (f.count16 > kI2cDataSize) return finish(kDriverErrorBadStruct);
            if (!Answers(f.i2cAddress)) return finish(kDriverErrorNoAcknowledge);
            for (uint16_t i = 0; i < f.count16; ++i) {
                b[kI2cData + i] = ReadByte(f.i2cAddress, static_cast<uint16_t>(f.offset16 + i));
                t.data.push_back(b[kI2cData + i]);
            }
            return finish(0);
        }
        // The whole image moves through the tail, so the tail must hold kImageBytes; the pointer
        // stays where it is.
        case kModeReadImage:
        case kModeWriteImage: {
            const bool write = f.i2cMode == kModeWriteImage;
            t.write = write;
            t.count = kImageBytes;
            if (TailLength(buffer) < kImageBytes) return finish(kDriverErrorBadStruct);
            if (!Answers(f.i2cAddress)) return finish(kDriverErrorNoAcknowledge);
            uint8_t* tail = b + kTailStart;
            for (uint16_t i = 0; i < kImageBytes; ++i) {
                if (write) WriteByte(f.i2cAddress, i, tail[i]);
                else tail[i] = ReadByte(f.i2cAddress, i);
            }
            t.data.assign(tail, tail + kImageBytes);
            return finish(0);
        }
        default:
            return finish(kDriverErrorBadStruct);
    }
}

uint16_t BoardModel::ReadTemperatures(const BlockFields& f, std::vector<uint8_t>& buffer) {
    uint8_t* b = buffer.data();
    const auto& sensors = config.temperatureSensors;
    // A nonzero address asks for one sensor's reading; an address without a sensor gets no
    // acknowledge.
    if (f.i2cAddress != 0) {
        for (const TemperatureSensor& s : sensors) {
            if (s.address != f.i2cAddress) continue;
            Put16(b, kTemperature, static_cast<uint16_t>(s.hundredths));
            return 0;
        }
        return kDriverErrorNoAcknowledge;
    }
    // uint16 n, n addresses, n temperatures: as many sensors as the tail holds.
    const size_t tail = TailLength(buffer);
    if (tail < 2) return kDriverErrorBadStruct;
    // Each sensor takes 4 bytes after the 2-byte count. A 22-byte tail holds at most 5 sensors,
    // and any sensors beyond that are left out.
    const size_t n = std::min(sensors.size(), (tail - 2) / 4);
    uint8_t* at = b + kTailStart;
    Put16(at, 0, static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
        Put16(at, 2 + 2 * i, sensors[i].address);
        Put16(at, 2 + 2 * n + 2 * i, static_cast<uint16_t>(sensors[i].hundredths));
    }
    return 0;
}

uint16_t BoardModel::DeviceIdTransfer(const BlockFields& f, std::vector<uint8_t>& buffer) {
    if (f.i2cMode != kModeReadIdBlock && f.i2cMode != kModeWriteIdBlock) return kDriverErrorBadStruct;
    // The window must lie inside the image and fit in the tail. A zero count copies nothing and
    // succeeds.
    if (size_t{f.offset16} + f.count16 > kImageBytes || f.count16 > TailLength(buffer)) return kDriverErrorBadStruct;
    uint8_t* tail = buffer.data() + kTailStart;
    if (f.i2cMode == kModeWriteIdBlock) std::memcpy(deviceIdBlock.data() + f.offset16, tail, f.count16);
    else std::memcpy(tail, deviceIdBlock.data() + f.offset16, f.count16);
    return 0;
}

}  // namespace sim::board
