/*
 * Simulates a spectrometer on the CNorvikDevice common logic. Open builds three EEPROM images
 * (interface, front end, multiplexer), and the I2C calls copy these whole.
 * InitializeOperationElectronics applies the configuration and starting integration times, picks
 * the clip level and starts the worker. Each acquisition pauses for the integration time, then
 * fills per-channel buffers with noisy counts that rise along the pixels. ReadSpectra copies those
 * buffers into the mapped records. Digital outputs are read back as inputs, and output 2 scales
 * every count by 0.1.
 */
#include "simulator_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "eeprom_image.h"
#include "error_codes.h"
#include "platform/win/crt_rand.h"
#include "platform/win/events.h"
#include "platform/win/file_time.h"
#include "platform/win/time.h"
#include "raw_data.h"
#include "sensor_table.h"

using namespace quorrel;

namespace {

// These are the saturation levels: 32767 for signed counts and 65535 when HasUnsignedCounts is
// true.
constexpr int kSignedClip = 32767;
constexpr int kUnsignedClip = 65535;
constexpr uint16_t kWarningOverflow = 1;
// Only warning bits 1 and 2 exist; just bit 2 is on at start, so overflow reporting needs
// EnableWarnings with bit 1.
constexpr uint16_t kWarningsSupported = 1 | 2;
constexpr uint16_t kWarningsEnabledAtStart = 2;
constexpr int kDigitalLines = 3;
constexpr int32_t kCodeTransferBuffer = 206;  // "NOT ABLE TO RELOCK MEMORY"

// Each value goes 2 bytes after the last, so words(image, 4, {a, b}) writes a at 4 and b at 6.
void words(uint8_t* image, size_t offset, std::initializer_list<uint16_t> values) {
    for (uint16_t v : values) {
        WriteWord(image, offset, v);
        offset += 2;
    }
}

void longs(uint8_t* image, size_t offset, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) {
        WriteLong(image, offset, v);
        offset += 4;
    }
}

// The float's bit pattern is copied into a 32-bit value, so it takes the same 4-byte layout
// WriteLong gives any long.
void floats(uint8_t* image, size_t offset, std::initializer_list<float> values) {
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        WriteLong(image, offset, bits);
        offset += 4;
    }
}

// FILETIME counts 100 ns ticks, so subtracting the Unix epoch and dividing by 10,000,000 gives
// whole seconds, kept in 32 bits.
uint32_t unixSeconds() { return static_cast<uint32_t>((win::FileTimeNow() - win::kFileTimeUnixEpoch) / 10'000'000u); }

// The pause of an acquisition, in whole milliseconds; never the endless wait.
uint32_t pauseFor(double milliseconds, int scans) {
    // The milliseconds are truncated before scaling: 2.7 ms over 4 scans pauses 2 × 4 = 8 ms, and
    // a scan count below 1 counts as 1.
    const double total = std::trunc(milliseconds) * std::max(scans, 1);
    // The pause is capped one below INFINITE so it can never wait forever; a negative total
    // becomes 0.
    return total >= double(win::INFINITE - 1) ? win::INFINITE - 1 : static_cast<uint32_t>(std::max(total, 0.0));
}

}  // namespace

// Until Open builds them, all-zero images have first word 0, so I2C_Probe and CheckTransfer treat
// every board as absent.
CSimulatorDevice::CSimulatorDevice() {
    std::memset(simulatedInterfaceImage, 0, sizeof simulatedInterfaceImage);
    std::memset(simulatedFrontEndImage, 0, sizeof simulatedFrontEndImage);
    std::memset(simulatedMultiplexerImage, 0, sizeof simulatedMultiplexerImage);
    win::srand(static_cast<uint32_t>(win::GetTickCount64()));
}

// The worker reads the buffers: it ends before they go.
CSimulatorDevice::~CSimulatorDevice() { StopWorkerThread(); }

void CSimulatorDevice::BuildSimulatedImages() {
    uint8_t* const interface = simulatedInterfaceImage;
    uint8_t* const frontEnd = simulatedFrontEndImage;
    uint8_t* const multiplexer = simulatedMultiplexerImage;
    // Bytes that no call below writes keep 0xFF.
    for (uint8_t* image : {interface, frontEnd, multiplexer}) std::memset(image, 0xFF, kImageSize);

    words(interface, 4, {1, 10, 0, 1, 1, 10});
    longs(interface, 16, {0});
    floats(interface, 20, {8000000.0f});

    words(frontEnd, 4, {2, 3, 0x2000, 1, 1, 10, 16, 256, 1, 1});
    floats(frontEnd, 24, {300.0f, 3.3f});
    longs(frontEnd, 32, {0, 0, 0});

    words(multiplexer, 4, {3, 5, 0x1000, 20, 3, 12});
    // Each sensor block sits kSensorBlockSize apart from kMultiplexerBlockOffset, with one long
    // per block at kMultiplexerC4Offset + 4k.
    for (int k = 0; k < kMultiplexerBlockCount; ++k) {
        const size_t block = kMultiplexerBlockOffset + kSensorBlockSize * k;
        words(multiplexer, block, {16, 256, 1, 1});
        floats(multiplexer, block + 8, {300.0f, 3.3f});
        longs(multiplexer, block + 16, {0, 0});
        longs(multiplexer, kMultiplexerC4Offset + 4 * k, {0});
    }
    // Normalisation runs last, so it sees every field already written.
    for (uint8_t* image : {interface, frontEnd, multiplexer}) QuorrelEEPROMImage(image).NormaliseImage(true);
}

// The done event is set even when the scan failed, so a caller waiting on it is never left
// blocked.
bool CSimulatorDevice::OnStartAcquisition() {
    const bool acquired = AcquireDemoScan();
    OnTransferComplete();
    return acquired;
}

bool CSimulatorDevice::OnTransferComplete() { return win::SetEvent(acquisitionDoneEvent); }

// There is no channel-event path in the simulator, so the event calls and CancelPendingIo report
// false.
bool CSimulatorDevice::ArmChannelEvent(int) { return false; }
bool CSimulatorDevice::OnChannelEvent(int) { return false; }
bool CSimulatorDevice::GetChannelEventCount(uint8_t*) { return false; }
bool CSimulatorDevice::CancelPendingIo() { return false; }

bool CSimulatorDevice::Open(int id, int type, int flags, int option1, int option2, const char* devicePath) {
    // A second Open fails at ignored level and changes no state.
    if (isOpen) return SetError(kLevelIgnored, kCodeAlreadyOpen, 0);
    interfaceId = id;
    isOpen = 1;
    interfaceActive = 1;
    if (!CNorvikDevice::Open(id, type, flags, option1, option2, devicePath)) return false;
    BuildSimulatedImages();
    return ReadConfiguration(&configuration, true, false);
}

bool CSimulatorDevice::Close() {
    // Peripherals go before the worker stops; if the stop fails, false returns and the open flags
    // stay set.
    DeletePeripherals();
    if (!StopWorkerThread()) return false;
    isOpen = isInitialized = interfaceActive = 0;
    return true;
}

bool CSimulatorDevice::InitializeOperationElectronics(int flags) {
    if (!CNorvikDevice::InitializeOperationElectronics(flags) || !ApplyConfiguration(&configuration)) return false;
    // A time of 0 becomes the shortest time; both times start at twice that.
    double time = 0.0;
    if (!ApplyIntegrationTime(&time, 1)) return false;
    time *= 2;
    if (!ApplyIntegrationTime(&time, 1) || !ApplyIntegrationTime(&time, 0)) return false;
    // A count of 0 returns at once, so the buffers keep their sizes here.
    if (!ResizeTransferBuffer(0, false)) return false;
    warningsSupported = kWarningsSupported;
    warningsEnabled = kWarningsEnabledAtStart;
    clip = HasUnsignedCounts() ? kUnsignedClip : kSignedClip;
    isInitialized = 1;
    // The flag is set before the worker starts, and cleared again if the thread cannot be created.
    if (!StartWorkerThread()) {
        isInitialized = 0;
        return SetError(kLevelIgnored, kCodeAborted, kInfoThreadNotCreated);
    }
    return true;
}

bool CSimulatorDevice::DeInitializeOperationElectronics() {
    isInitialized = 0;
    return true;
}

bool CSimulatorDevice::EnableWarnings(int mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    // The mask is narrowed to the supported bits: 3 stays 3, and 4 becomes 0.
    warningsEnabled = static_cast<uint16_t>(mask & warningsSupported & kWarningsSupported);
    return true;
}

// Checks 1 and 2, alone or together.
bool CSimulatorDevice::IsWarningSupported(int bits) { return bits > 0 && (bits & ~kWarningsSupported) == 0; }

bool CSimulatorDevice::ApplyConfiguration(const QuorrelConfiguration* config) {
    if (!CNorvikDevice::ApplyConfiguration(config)) return false;
    const int code = configuration.sensorCode[0];
    const int pixels = configuration.pixelCount[0];
    const int rows = configuration.rows[0];
    int technology = 0;
    // Code 128 takes the technology read from the description file, a table code takes its readout
    // class, and an unknown code gives 0.
    if (code == kSensorFromFile) {
        technology = sensorTechnology;
    } else if (const SensorTableEntry* entry = FindSensorEntry(code)) {
        technology = ReadoutClass(*entry);
    }
    if (technology == 2) {
        transferPixels = pixels;
        // For codes 5, 18 and 19 below 512 pixels, the readout is doubled: 256 pixels transfer as
        // 256 but read out as 512.
        readoutPixels = (code == 5 || code == 18 || code == 19) && pixels < 512 ? 2 * pixels : pixels;
    } else if (technology == 3 && rows > 1) {
        // An area sensor reads all rows: 64 rows of 1024 pixels give 65536.
        transferPixels = readoutPixels = rows * pixels;
    } else {
        transferPixels = readoutPixels = pixels;
    }
    extraMinimumTime = 100;
    // This matches the 8000000 written at offset 20 of the interface image.
    counterClock = 8000000;
    minimumCount = 2;
    return true;
}

bool CSimulatorDevice::GetHardwareInfo(uint16_t* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    // The caller's array must hold 5 words.
    const uint16_t info[5] = {50, 0, 0, 0, 0};
    std::copy(std::begin(info), std::end(info), out);
    return true;
}

bool CSimulatorDevice::ResizeTransferBuffer(int count, bool keep) {
    // Keeping the buffers or a count of 0 or less leaves them as they are; otherwise every buffer
    // is resized, and a failure reports code 206.
    if (keep || count <= 0) return true;
    for (CDoubleArray& buffer : buffers)
        if (!buffer.SetSize(count, true)) return SetError(kLevelMemory, kCodeTransferBuffer, 0);
    return true;
}

bool CSimulatorDevice::ApplyWorkMode(int mode, bool) {
    // With 1 average the mode becomes single scan (0), otherwise averaging (1); burst mode takes
    // burstCount scans.
    if (mode == 0 || mode == 1) {
        scans = averages;
        workMode = averages == 1 ? 0 : 1;
    } else if (mode == 2) {
        scans = burstCount;
        workMode = 2;
    } else {
        return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    return true;
}

// Counts are noise from rand()/75 plus the time, plus a ramp reaching about time × 64 at the last
// pixel. For 10 ms and 1000 pixels, pixel 999 gets about 639 + 10 + noise. Output 2 scales the sum
// by 0.1.
double CSimulatorDevice::SimulatedCounts(int pixel, int) {
    const double time = integrationTime1;
    double value = win::rand() / 75;
    if (transferPixels > 0) value += time * 32000 / 500 / transferPixels * pixel;
    value += time;
    return attenuated ? value * 0.1 : value;
}

bool CSimulatorDevice::AcquireDemoScan() {
    const int mode = workMode;
    if (mode < 0 || mode > 2) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    const int pixels = transferPixels;
    const int n = scans;
    // An unconfigured multiplexer gives 0 channels, so only the pause happens.
    const int channels = muxControl.configured ? std::clamp<int>(muxControl.channelCount, 0, kBufferCount) : 0;
    // A close ends the pause at its quit event, and the acquisition with it.
    if (!PauseUnlessQuit(pauseFor(integrationTime1, mode == 0 ? 1 : n)))
        return SetError(kLevelNotDone, kCodeAborted, 0);
    // With no scans nothing is filled, which also keeps the averaging division below from dividing
    // by 0.
    if (mode != 0 && n < 1) return true;
    // Burst mode stores n scans back to back, so each buffer needs n × pixels values; other modes
    // need one scan.
    const int64_t needed = static_cast<int64_t>(mode == 2 ? n : 1) * pixels;
    for (int k = 0; k < channels; ++k)
        if (buffers[k].count < needed) return SetError(kLevelNotDone, kCodeRealloc, 0);

    bool saturated = false;
    // Values above clip are stored as clip and mark the acquisition saturated.
    const auto count = [&](int pixel, int channel) {
        const double value = SimulatedCounts(pixel, channel);
        if (value > clip) {
            saturated = true;
            return static_cast<double>(clip);
        }
        return value;
    };
    // Scans within one second carry the same noise.
    if (mode == 0) {
        // The generator is reseeded from the current second before each scan.
        win::srand(unixSeconds());
        for (int k = 0; k < channels; ++k)
            for (int j = 0; j < pixels; ++j) buffers[k].data[j] = count(j, k);
    } else if (mode == 1) {
        for (int k = 0; k < channels; ++k) std::fill(buffers[k].data, buffers[k].data + pixels, 0.0);
        for (int s = 0; s < n; ++s) {
            win::srand(unixSeconds());
            for (int k = 0; k < channels; ++k)
                for (int j = 0; j < pixels; ++j) buffers[k].data[j] += count(j, k);
        }
        // The summed scans are divided by n, giving their mean.
        for (int k = 0; k < channels; ++k)
            for (int j = 0; j < pixels; ++j) buffers[k].data[j] /= n;
    } else {
        for (int s = 0; s < n; ++s) {
            win::srand(unixSeconds());
            for (int k = 0; k < channels; ++k)
                for (int j = 0; j < pixels; ++j) buffers[k].data[static_cast<int64_t>(s) * pixels + j] = count(j, k);
        }
    }
    // The data stays written; saturation becomes an error only while warning bit 1 is on.
    if (saturated && IsWarningEnabled(kWarningOverflow)) return SetError(kLevelInvalidPixels, kCodeAdcOverflow, 0);
    return true;
}

bool CSimulatorDevice::ReadSpectra(int light) {
    if (light != 0 && light != 1) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    const QuorrelMuxControl& mux = muxControl;
    if (!mux.configured) return true;
    const int pixels = transferPixels;
    // Only a light read in burst mode copies several scans; a dark read and the other modes copy
    // one.
    const int scanCount = light && workMode == 2 ? scans : 1;
    // Slots run from firstChannel (at least 0) up to, not including, endChannel, and never past
    // kChannelCount.
    for (int slot = std::max(mux.firstChannel, 0); slot < mux.endChannel && slot < kChannelCount; ++slot) {
        QuorrelRawData* record = mappedRecords[slot];
        if (!record) return SetError(kLevelNotDone, kCodeNoRecord, 0);
        // In edge-only mode, only slot 0 and the last slot get data; the others only get their
        // scan entries and counts updated.
        const bool read = !mux.edgeChannelsOnly || slot == 0 || slot == mux.endChannel - 1;
        if (read) {
            // Each slot has a buffer of its own, its scans one after the other.
            if (slot >= kBufferCount || buffers[slot].count < static_cast<int64_t>(scanCount) * pixels)
                return SetError(kLevelNotDone, kCodeNoRecord, 0);
            const double* data = buffers[slot].data;
            const RecordFill fill{slot, pixels, static_cast<double>(clip), false, true, false, false};
            for (int scan = 1; scan <= scanCount; ++scan) {
                const double* values = data + static_cast<int64_t>(scan - 1) * pixels;
                const auto sample = [values](int j) { return values[j]; };
                if (!(light ? FillSpectrumScan(*record, fill, scan, scanCount, sample)
                            : FillDarkScan(*record, fill, sample)))
                    return false;
            }
        }
        // Time stamps are refilled only when the number of scan entries changes; the slot number
        // passed is one-based.
        if (record->scanEntryCount != scanCount) {
            if (!SetScanEntryCount(*record, scanCount)) return SetError(kLevelNotDone, kCodeRealloc, 0);
            FillTimeStamps(slot + 1, 0);
        }
        // In burst mode each record scan stands for 1 acquisition; otherwise it stands for the
        // averaged scans.
        SetRecordCounts(*record, light, pixels, scanCount, workMode == 2 ? 1 : scans, createdTime);
    }
    return true;
}

bool CSimulatorDevice::GetIntegrationCounterMax(int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = 0xFFFFFF;
    return true;
}

bool CSimulatorDevice::GetIntegrationCounterMin(int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = 10;
    return true;
}

bool CSimulatorDevice::IsWorkModeSupported(int, int) { return true; }
bool CSimulatorDevice::ReservedQuery82() { return false; }
bool CSimulatorDevice::ReservedQuery83() { return false; }
bool CSimulatorDevice::HasDeviceTimeStamps() { return true; }
bool CSimulatorDevice::ParaSetKrestaTriggerPositions(int, int, int) { return NotAvailable(); }
bool CSimulatorDevice::ParaGetKrestaUnitStatus(void*) { return NotAvailable(); }

// Mask 7 marks the three lines of kDigitalLines.
bool CSimulatorDevice::IsDigInputAvailable(uint8_t* mask) {
    if (!mask) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *mask = 7;
    return true;
}

bool CSimulatorDevice::IsDigOutputAvailable(uint8_t* mask) {
    if (!mask) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *mask = 7;
    return true;
}

bool CSimulatorDevice::SetParameterDouble(int id, double value) { return StoreAndSetIntegrationTime(id, value); }

bool CSimulatorDevice::SetParameterInt(int id, int value, int reserved) {
    // Past a mere warning of the common logic the copy is still taken; the result stays false.
    const bool result = CNorvikDevice::SetParameterInt(id, value, reserved);
    // A failure of the common logic that is only a warning still updates the copies below.
    if (!result && !HasOnlyWarning()) return false;
    const QuorrelMuxControl& mux = muxControl;
    switch (id) {
        case 15: return result && !averagesLimited;
        case 16:
            // Recomputes scans the same way ApplyWorkMode does for the current mode.
            scans = workMode == 2 ? burstCount : averages;
            return result && !averagesLimited;
        case 17: muxMode = mux.configured ? mux.mode : 0; return result;
        case 18:
        case 19:
            muxBlocks = mux.configured ? mux.scanBlockChannels : 1;
            // Multiplexer kind 7 always reports selection 1.
            muxSelection = mux.kind == 7 ? 1 : mux.configured ? mux.activeChannel : 0;
            return result;
        // ApplySensorWorkMode runs before result is checked, so it runs even after a warning.
        case 21: return ApplySensorWorkMode(value, 0) && result;
        case 22: return ApplySensorWorkMode(sensorWorkMode, value) && result;
        case 29: triggerTimeoutCopy = triggerTimeout; return result;
        case 30: return result;
        // Taken by the common logic, but nothing the simulated hardware keeps.
        default: return Unsupported();
    }
}

bool CSimulatorDevice::SetParameterFlag(int id, int value, int) {
    // Only flag 24 is kept, in flashMode; 24 to 26 are accepted, and any other id gives false
    // without an error.
    if (id == 24) flashMode = value != 0;
    return id >= 24 && id <= 26;
}

bool CSimulatorDevice::WriteParameters(bool) { return true; }

bool CSimulatorDevice::GetParameterInt(int id, int* out, int reserved) {
    if (!CNorvikDevice::GetParameterInt(id, out, reserved)) return false;
    // Only ids 11, 16 to 21 and 29 pass; the rest report unsupported after the common logic has
    // run.
    if (id == 11 || (id >= 16 && id <= 21) || id == 29) return true;
    return Unsupported();
}

bool CSimulatorDevice::GetParameterFlag(int id, uint8_t* out, int) {
    if (!out || id < 24 || id > 26) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = id == 25;
    return true;
}

bool CSimulatorDevice::Reserved108(int, int, int) { return false; }

bool CSimulatorDevice::IOSetDigOutputs(int levels, int mask) {
    // Levels above 7 are rejected; outputs then becomes levels & mask, so bits outside the mask
    // are cleared.
    if (levels > 7) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoMuxChannelOutOfRange);
    outputs = static_cast<uint16_t>(levels & mask);
    attenuated = (outputs & 2) != 0;
    for (int n = 1; n <= kDigitalLines; ++n)
        if (mask & (1 << (n - 1))) CNorvikDevice::IOSetDigOutput(n, (outputs >> (n - 1)) & 1);
    return true;
}

bool CSimulatorDevice::IOSetDigOutput(int output, bool level) {
    if (output < 1 || output > kDigitalLines)
        return SetError(kLevelIgnored, kCodeNotAvailable, kInfoMuxChannelOutOfRange);
    const uint16_t bit = static_cast<uint16_t>(1u << (output - 1));
    // Only this output's bit changes, and attenuation follows bit 2 as in IOSetDigOutputs.
    outputs = static_cast<uint16_t>(level ? outputs | bit : outputs & ~bit);
    attenuated = (outputs & 2) != 0;
    return CNorvikDevice::IOSetDigOutput(output, level);
}

bool CSimulatorDevice::ParaSetInputLatchMode(int input, int) {
    latchInput = input;
    return true;
}

bool CSimulatorDevice::Reserved112(int) { return true; }

bool CSimulatorDevice::ParaSetInputSource(int) { return true; }

bool CSimulatorDevice::ParaGetInputSource(int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = 0;
    return true;
}

bool CSimulatorDevice::IOGetDigInputs(int* out, int mask) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = outputs & mask;
    return true;
}

bool CSimulatorDevice::IOGetDigInput(int input, uint8_t* out) {
    if (input < 1 || input > kDigitalLines)
        return SetError(kLevelIgnored, kCodeNotAvailable, kInfoMuxChannelOutOfRange);
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = (outputs >> (input - 1)) & 1;
    return true;
}

uint8_t* CSimulatorDevice::ImageAt(int address) {
    switch (address) {
        case kFrontEndEepromAddress: return simulatedFrontEndImage;
        case kInterfaceEepromAddress: return simulatedInterfaceImage;
        case kMultiplexerEepromAddress: return simulatedMultiplexerImage;
        default: return nullptr;
    }
}

bool CSimulatorDevice::I2C_Probe(int address) {
    // Only the multiplexer board can be probed, and it is present while its first word is not 0.
    return address == kMultiplexerEepromAddress && ReadWord(simulatedMultiplexerImage, 0) != 0;
}

// The boards' images move whole: the offset is not used.
bool CSimulatorDevice::CheckTransfer(int address, int mode, int expectedMode, int length, const void* data,
                                     uint8_t** image) {
    // The checks run in order: transfer mode, then length and buffer, then a board image whose
    // first word is not 0.
    if (mode != expectedMode) return SetError(kLevelHardware, kCodeI2CTransmission, 0);
    if (length != static_cast<int>(kImageSize) || !data) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *image = ImageAt(address);
    if (!*image || ReadWord(*image, 0) == 0) return SetError(kLevelHardware, kCodeI2CNoAcknowledge, 0);
    return true;
}

bool CSimulatorDevice::I2C_Read(int address, int mode, int, int length, uint8_t* out) {
    uint8_t* image = nullptr;
    if (!CheckTransfer(address, mode, kEepromReadMode, length, out, &image)) return false;
    std::memcpy(out, image, kImageSize);
    return true;
}

bool CSimulatorDevice::I2C_Write(int address, int mode, int, int length, const uint8_t* data) {
    uint8_t* image = nullptr;
    if (!CheckTransfer(address, mode, kEepromWriteMode, length, data, &image)) return false;
    std::memcpy(image, data, kImageSize);
    return true;
}

bool CSimulatorDevice::I2C_GetTemperature(QuorrelI2CTemperatures*, int, int) {
    // Temperatures always fail as a transmission error.
    return SetError(kLevelHardware, kCodeI2CTransmission, 0);
}

bool CSimulatorDevice::I2C_SHT21_GetTH(float* temperature, float* humidity, int) {
    if (!temperature || !humidity) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *temperature = static_cast<float>(win::rand()) / 1000;
    *humidity = static_cast<float>(win::rand()) / 1000;
    return true;
}

bool CSimulatorDevice::ReadDeviceIdBlock(uint8_t*, int, int) { return NotAvailable(); }
bool CSimulatorDevice::WriteDeviceIdBlock(const uint8_t*, int, int) { return NotAvailable(); }
bool CSimulatorDevice::Reserved131(int, int, int) { return false; }
bool CSimulatorDevice::IsAcquisitionOk() { return true; }
bool CSimulatorDevice::IsScanBufferActive() { return false; }

bool CSimulatorDevice::ParaGetPLDVersion(int, int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = 10;
    return true;
}

bool CSimulatorDevice::ParaGetModelNo(int, int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = 1;
    return true;
}

// Linearisation and sensor work modes need nothing in the simulator, so both always succeed.
bool CSimulatorDevice::ApplyLinearization(bool) { return true; }
bool CSimulatorDevice::ApplySensorWorkMode(int, int) { return true; }
bool CSimulatorDevice::IsDataReadEnabled() { return true; }
