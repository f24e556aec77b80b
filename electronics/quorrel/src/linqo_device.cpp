// The Ethernet box device: construction and the library's defaults of the box
// configuration, opening, initialising and closing, the waiter that turns box
// outcomes into errors, and the parameters the configuration mirrors.
#include "linqo_device.h"

#include <cmath>
#include <cstring>

#include "error_codes.h"
#include "platform/win/events.h"
#include "raw_data.h"
#include "sensor_table.h"

using namespace quorrel;

namespace {

// Open reports this code when the box's hello status names a different interface id than the
// caller asked for; the info is the id the box gave.
constexpr int32_t kCodeDeviceIdMismatch = 312;  // "DEVICE ID MISMATCH"
// The waiter uses this code when the box says its request did not complete; the info is the box's
// last error plus kInfoSystemError, or 0 when the box reports none.
constexpr int32_t kCodeCommandTimeout = 401;    // "TIMEOUT COMMAND"
// This is the waiter's fallback: a Linqo code that is not in kBoxCodes and has no error detail 1
// is reported under this code, with the raw Linqo code as info.
constexpr int32_t kCodeLinqoError = 515;        // "ERR GENERIC Linqo ERROR"
// This is Open's info when no box device could be created, either because there is no manager or
// because CreateDevice gave nothing back.
constexpr int32_t kInfoNoCommunication = 815;   // "NOT ABLE TO START COMMUNICATION"

// Linqo's result codes the waiter knows.
constexpr int32_t kLinqoRefusedConnection = 0x10021;
// On a waiting call the waiter does not fail on this code at once: it waits for data, and if data
// comes it returns 2, which makes OnStartAcquisition issue the read again.
constexpr int32_t kLinqoNoSpectraType6 = 0x10301;

// Level-1 errors of Linqo codes: the codes do not follow the order of the Linqo codes.
struct BoxCodeRow {
    // This is the code the box's GetLastError reports.
    int32_t linqo;
    // This is the level-1 code passed to SetError at kLevelHardware, with the box's error detail 3
    // as info.
    int32_t code;
};
// The waiter searches this table in order for the box's last error. A match ends the wait with -1.
constexpr BoxCodeRow kBoxCodes[] = {
    {0x10201, 150},  // "DRVERROR SENSOR WORKMODE NOT AVAILABLE"
    {0x10220, 103},  // "DACQERROR SYNC WORD1"
    {0x10221, 105},  // "DACQERROR SYNC WORD3XX"
    {0x10222, 104},  // "DACQERROR SYNC WORD2"
    {0x10300, 159},  // "DRVERROR SPECTRA NOTAVAILABLE"
};

// These pixel counts are filled in by ResetBoxConfiguration only while the device is not
// initialised. Once initialised, the sensor geometry from ApplyConfiguration is kept.
constexpr uint16_t kDefaultPixels = 256;
// Every reset writes this to config.extraScans.
constexpr uint8_t kExtraScans = 10;
constexpr uint16_t kDefaultSensorWorkMode = 3;
constexpr uint32_t kDefaultTriggerWaitMs = 60000;
// This marks a pixel bound as unset. After a reset, bounds 1 to 3 hold it, and ApplyConfiguration
// keeps bounds 2 and 3 at it.
constexpr uint16_t kNoPixel = 0xFFFF;
// InitializeOperationElectronics lowers maxAverages to this when the box streams records.
constexpr uint16_t kAverageLimitWithStream = 255;

// Configuration flags (offset 8).
constexpr uint32_t kFlagWorkMode04 = 0x01;
// EnableWarnings keeps this flag equal to whether the ADC warning is enabled.
constexpr uint32_t kFlagAdcWarnings = 0x02;
// ApplySensorWorkMode mirrors its flags argument into this flag and its siblings: 0x04 goes to
// 0x01, 0x08 stays 0x08, 0x10 goes to 0x40 and 0x20 goes to 0x80.
constexpr uint32_t kFlagWorkMode08 = 0x08;
// WriteParameters(true) sets this flag for exactly one send. It clears it again whether the send
// was queued or not.
constexpr uint32_t kFlagReinitialise = 0x10;
// SuspendBurstMode sets this for a dark scan when records stream in sensor work mode 7.
// StartAcquisition clears it after the common start.
constexpr uint32_t kFlagStreamDark = 0x20;
// This mirrors work-mode flag 0x10.
constexpr uint32_t kFlagWorkMode10 = 0x40;
// This mirrors work-mode flag 0x20.
constexpr uint32_t kFlagWorkMode20 = 0x80;

// The ADC warning is supported but left disabled after InitializeOperationElectronics. When
// enabled, box details 198 and 199 become invalid-pixel warnings instead of being ignored.
constexpr int kWarningAdc = 1;
// While enabled, box detail 196 becomes a data-lost warning.
constexpr int kWarningSpecBuffer = 2;
// While enabled, box detail 195 becomes a data-lost warning.
constexpr int kWarningFifo = 4;

// Sensor work modes for which this is true get a FIFO capacity of 12 in ApplySensorWorkMode. For
// example, mode 49 is true, and mode 52 is false.
bool streamsSpectra(int mode) { return mode == 7 || (mode >= 48 && mode <= 51) || mode == 0xFF21; }

// This sets or clears the flag in place. For example, flags 0x09 with flag 0x08 turned off gives
// 0x01.
void setFlag(uint32_t& flags, uint32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; }

}  // namespace

// The record sizes are stamped before the reset. shortConfig is the 52-byte kind-1 prefix that
// WriteParameters sends when the box has no record stream, and config is the full kind-2 record.
CLinqo::CLinqo() {
    config.kind = 2;
    config.size = sizeof config;
    shortConfig.kind = 1;
    shortConfig.size = 52;
    deviceInfo.size = sizeof deviceInfo;
    i2c.size = 16;
    inputMode.size = sizeof inputMode;
    scanBufferInfo.size = sizeof scanBufferInfo;
    ResetBoxConfiguration();
}

// The worker reads the box device and the records: it ends first.
CLinqo::~CLinqo() {
    StopWorkerThread();
    // The box pointer is cleared only when the manager confirms the release.
    if (box && manager && manager->ReleaseDevice(box)) box = nullptr;
}

// This reports a refused box request as a device I/O error, using the box's last error offset by
// kInfoSystemError, or 0. Callers return its result as their own.
bool CLinqo::Refused() {
    const int32_t code = box ? box->GetLastError() : 0;
    return SetError(kLevelDevice, kCodeDeviceIo, code ? code + kInfoSystemError : 0);
}

// This is true when a box device exists. Otherwise it records kCodeNotOpen at the ignored level
// and yields SetError's result.
bool CLinqo::HasBox() { return box || SetError(kLevelIgnored, kCodeNotOpen, 0); }

// Acquisition settings, trigger wait, inputs and outputs, the mode value and the record-stream
// state are always reset. The sensor geometry is reset only before initialisation, so a later
// reset keeps what ApplyConfiguration derived.
bool CLinqo::ResetBoxConfiguration() {
    if (!isInitialized) {
        readoutPixels = transferPixels = kDefaultPixels;
        config.channelLength = kDefaultPixels;
        config.sensorPixels = kDefaultPixels;
        config.valuesPerScan = kDefaultPixels;
        config.cycleTime = 0;
        config.cycleTimeComputed = 1;
        config.muxMode = 0;
        config.muxSelection = 1;
        config.channelCount = 1;
        config.fifoCapacity = 1;
    }
    configurationApplied = 0;
    config.integrationTime0 = config.integrationTime1 = 0;
    config.triggerWait = kDefaultTriggerWaitMs;
    config.flashBits = 0;
    config.sensorWorkMode = kDefaultSensorWorkMode;
    config.acquisitionMode = 0;
    config.extraScans = kExtraScans;
    config.scanCount = 1;
    config.leadingPixels = config.trailingPixels = 0;
    inputMode.inputSource = 0;
    inputMode.latchMask = 0;
    outputs = inputs = 0;
    // With modeValue at 0, the waiter no longer answers refusals with mode commands. Open sets it
    // again.
    modeValue = 0;
    // Both stay false until ReadDeviceInformation and the initialisation read the box again.
    recordStream = boxDarkFlag = false;
    // All forwarded bytes read 0xFF until ApplyConfiguration fills the first three.
    std::memset(config.forwarded, 0xFF, sizeof config.forwarded);
    config.pixelBounds[0] = 0;
    config.pixelBounds[1] = kNoPixel;
    config.pixelBounds[2] = config.pixelBounds[3] = kNoPixel;
    return true;
}

// The return value is -1 when an error has been recorded, 0 for a clean completion, 1 when a
// warning-level detail has been recorded, and 2 when data arrived after the no-spectra code. With
// wait false, it only inspects the outcome of the last request without blocking, as
// IsAcquisitionOk needs.
int CLinqo::WaitBoxCompletion(bool wait) {
    if (!box) {
        SetError(kLevelIgnored, kCodeNotOpen, 0);
        return -1;
    }
    int modeCommands = 0;
    for (;;) {
        if (wait && !box->WaitForCompletion()) {
            SetError(kLevelDevice, kCodeDeviceIo, 0);
            return -1;
        }
        if (!box->IsCompleted()) {
            const int32_t code = box->GetLastError();
            SetError(kLevelDevice, kCodeCommandTimeout, code ? code + kInfoSystemError : 0);
            return -1;
        }
        const int32_t r = box->GetLastError();
        // A box that keeps refusing gets a few mode commands, then the refusal stands.
        if (r == kLinqoRefusedConnection && modeValue != 0 && modeCommands < kMaxModeCommands) {
            ++modeCommands;
            if (!box->SendModeCommand(0, modeValue)) {
                Refused();
                return -1;
            }
            // The loop goes back to wait for the mode command's own completion before the box's
            // answer is judged again.
            continue;
        }
        // A zero code can still carry a detail. For example, detail 195 with the FIFO warning
        // enabled records kLevelDataLost and returns 1, but with it disabled returns 0. A nonzero
        // detail that is not listed always records invalid pixels.
        if (r == 0) {
            const uint16_t s = box->GetErrorDetail2();
            int32_t level = 0;
            switch (s) {
                case 0: break;
                case 194:
                case 197: level = kLevelDataLost; break;
                case 195: level = IsWarningEnabled(kWarningFifo) ? kLevelDataLost : 0; break;
                case 196: level = IsWarningEnabled(kWarningSpecBuffer) ? kLevelDataLost : 0; break;
                case 198:
                case 199: level = IsWarningEnabled(kWarningAdc) ? kLevelInvalidPixels : 0; break;
                default: level = kLevelInvalidPixels; break;
            }
            // Without a warning level, the error record is left as it was.
            if (level == 0) return 0;
            SetError(level, s, 0);
            return 1;
        }
        for (const BoxCodeRow& row : kBoxCodes) {
            if (row.linqo == r) {
                SetError(kLevelHardware, row.code, static_cast<int32_t>(box->GetErrorDetail3()));
                return -1;
            }
        }
        // The wait lasts (averages + 2) x integrationTime1 ms, truncated and clamped to 0 ..
        // UINT32_MAX - 200. For example, averages 3 with 10.5 gives 52 ms. If no data comes, the
        // code falls through to the detail handling below.
        if (r == kLinqoNoSpectraType6 && wait) {
            const double ms = std::trunc((averages + 2) * integrationTime1);
            const uint32_t t = ms <= 0 ? 0 : ms >= double(UINT32_MAX - 200) ? UINT32_MAX - 200 : static_cast<uint32_t>(ms);
            if (box->WaitForData(t)) return 2;
        }
        // A nonzero detail 1 is itself used as the error code, with detail 3 as info.
        const uint16_t detail1 = box->GetErrorDetail1();
        if (detail1 != 0)
            SetError(kLevelDevice, detail1, static_cast<int32_t>(box->GetErrorDetail3()));
        else
            SetError(kLevelDevice, kCodeLinqoError, r);
        return -1;
    }
}

// --- Opening, initialising, closing -----------------------------------------

bool CLinqo::Open(int id, int type, int flags, int boxAddress, int mode, const char* devicePath) {
    // A second Open is refused while either the open flag or a box device remains.
    if (isOpen || box) return SetError(kLevelIgnored, kCodeAlreadyOpen, 0);
    box = manager ? manager->CreateDevice(static_cast<uint32_t>(boxAddress), 0) : nullptr;
    if (!box) return SetError(kLevelDevice, kCodeNoDevice, kInfoNoCommunication);
    // The mode is stored before the first wait, so a box that refuses the connection already
    // receives mode commands during it.
    modeValue = static_cast<uint32_t>(mode);
    if (WaitBoxCompletion(true) != 0) return false;
    LinqoHelloStatus hello{};
    hello.size = 6;
    if (!box->GetHelloStatus(&hello)) return SetError(kLevelDevice, kCodeNoDevice, kInfoNotSupported);
    // The id is checked before any state is set, so a mismatch leaves the device unmarked as open.
    if (hello.interfaceId != id) return SetError(kLevelDevice, kCodeDeviceIdMismatch, hello.interfaceId);
    interfaceId = id;
    address = static_cast<uint32_t>(boxAddress);
    isOpen = 1;
    isInitialized = 0;
    interfaceActive = 1;
    // The common Open runs only after the box has answered with the right id. The configuration
    // read then decides Open's result.
    CNorvikDevice::Open(id, type, flags, boxAddress, mode, devicePath);
    return ReadConfiguration(nullptr, false, false);
}

// This is a request-wait-fetch sequence. It also refreshes recordStream, which ApplyConfiguration,
// WriteParameters and the acquisition all branch on.
bool CLinqo::ReadDeviceInformation() {
    if (!HasBox()) return false;
    if (!box->RequestDeviceInfo()) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    deviceInfo.size = sizeof deviceInfo;
    if (!box->GetDeviceInfo(&deviceInfo)) return Refused();
    recordStream = box->SupportsRecordStream();
    return true;
}

bool CLinqo::InitializeOperationElectronics(int flags) {
    ResetBoxConfiguration();
    // The reset forgets the record stream, and the firmware decides the work
    // modes: both are read again before anything depends on them.
    if (!ReadDeviceInformation()) return false;
    // The ADC warning is supported but starts disabled. The buffer and FIFO warnings start
    // enabled.
    warningsSupported = kWarningAdc | kWarningSpecBuffer | kWarningFifo;
    warningsEnabled = kWarningSpecBuffer | kWarningFifo;
    if (!CNorvikDevice::InitializeOperationElectronics(flags)) return false;
    // This runs after ReadDeviceInformation because the pixel bounds of sensors 5, 18 and 19
    // depend on recordStream.
    if (!ApplyConfiguration(&configuration)) return false;
    // Both times start at twice the shortest time.
    double time = 0.0;
    if (!ApplyIntegrationTime(&time, 1)) return false;
    time *= 2;
    // The doubled value goes to time 1 again and then to time 0, so both config fields hold it
    // before WriteParameters sends the record.
    if (!ApplyIntegrationTime(&time, 1) || !ApplyIntegrationTime(&time, 0)) return false;
    // The parameters are sent without the reinitialise flag.
    if (!ResizeTransferBuffer(0, false) || !WriteParameters(false) || !SendInputMode()) return false;
    // boxDarkFlag tracks processing flag 1 on the box. It becomes true only after the box has
    // confirmed the command, and false on any failure.
    if (recordStream) {
        maxAverages = kAverageLimitWithStream;
        if (!box->SetProcessingFlag(1, true)) {
            boxDarkFlag = false;
            return Refused();
        }
        if (WaitBoxCompletion(true) != 0) {
            boxDarkFlag = false;
            return false;
        }
        boxDarkFlag = true;
    }
    isInitialized = 1;
    if (!SetShutter(!IsShutterClosedAtRest(), false, false, -1)) return false;
    // A worker thread that cannot be created is reported as aborted.
    if (!StartWorkerThread()) return SetError(kLevelIgnored, kCodeAborted, kInfoThreadNotCreated);
    return true;
}

bool CLinqo::DeInitializeOperationElectronics() {
    if (!HasBox()) return false;
    // isInitialized is cleared only after the box has confirmed the stop.
    if (!box->StopDevice()) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    isInitialized = 0;
    return true;
}

bool CLinqo::Close() {
    DeleteI2CComponents();
    // The worker may be inside a box request: it ends before the box device
    // goes, and a worker that does not end keeps the object.
    if (!StopWorkerThread()) return false;
    // Peripherals are deleted only after the worker has ended.
    DeletePeripherals();
    if (box && manager && manager->ReleaseDevice(box)) box = nullptr;
    isOpen = isInitialized = interfaceActive = 0;
    configurationValid = 0;
    configurationFlags = 0;
    // The buffer's storage is freed, and the i2c record's pointer and capacity are zeroed with it
    // so that the record does not refer to freed memory.
    i2cBuffer.clear();
    i2cBuffer.shrink_to_fit();
    i2c.data = nullptr;
    i2c.capacity = 0;
    return true;
}

// --- Thread hooks -----------------------------------------------------------

bool CLinqo::OnTransferComplete() { return win::SetEvent(acquisitionDoneEvent); }
// This box has no channel events. Arming and handling them report not available, and
// GetChannelEventCount always gives 0.
bool CLinqo::ArmChannelEvent(int) { return NotAvailable(); }
bool CLinqo::OnChannelEvent(int) { return NotAvailable(); }

bool CLinqo::GetChannelEventCount(uint8_t* count) {
    if (!count) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *count = 0;
    return true;
}

// There is no pending I/O to cancel here.
bool CLinqo::CancelPendingIo() { return true; }

// Every exit goes through finish. It signals the acquisition-done event and marks the acquisition
// failed only for errors whose level lies from kLevelHardware up to, but not including,
// kLevelInvalidPixels.
bool CLinqo::OnStartAcquisition() {
    acquisitionFailed = false;
    const auto finish = [this](bool ok) {
        const int32_t level = GetErrorRecord()->level;
        acquisitionFailed = !ok && level >= kLevelHardware && level < kLevelInvalidPixels;
        OnTransferComplete();
        return ok;
    };
    if (demoMode) return finish(AcquireDemoScan());
    if (!box) return finish(HasBox());
    // An attempt is repeated only while the waiter returns 2, meaning data came after the
    // no-spectra code.
    for (int attempt = 1; attempt <= kAcquisitionAttempts; ++attempt) {
        if (recordStream) {
            int16_t deleted = 0, corrected = 0;
            // These build bit masks over the eight mapped records. For example, with the dark data
            // of records 0 and 2 deleted, the deleted mask is 0x05.
            for (int k = 0; k < 8; ++k) {
                const QuorrelRawData* record = mappedRecords[k];
                if (!record) continue;
                if (record->darkDeleted) deleted = static_cast<int16_t>(deleted | 1 << k);
                if (record->darkCorrectionMode == 1) corrected = static_cast<int16_t>(corrected | 1 << k);
            }
            const auto clearDeleted = [this] {
                for (int k = 0; k < 8; ++k)
                    if (mappedRecords[k]) mappedRecords[k]->darkDeleted = 0;
            };
            // The deleted-dark flags are cleared only after the box has confirmed the channel
            // blocks.
            if (deleted) {
                if (!box->SendChannelBlocks(deleted)) return finish(Refused());
                if (WaitBoxCompletion(true) != 0) return finish(false);
                clearDeleted();
            }
            // The processing flag changes only when the corrected mask goes from empty to
            // non-empty or back, compared with lastDarkMask. For example, lastDarkMask 0 and
            // corrected 0x02 give wanted true, but no command is sent if boxDarkFlag is already
            // true.
            if ((lastDarkMask == 0) != (corrected == 0)) {
                const bool wanted = lastDarkMask == 0 && corrected != 0;
                if (wanted != boxDarkFlag) {
                    if (!box->SetProcessingFlag(1, wanted)) return finish(Refused());
                    if (WaitBoxCompletion(true) != 0) return finish(false);
                    boxDarkFlag = wanted;
                }
                clearDeleted();
                lastDarkMask = static_cast<uint8_t>(corrected);
            }
            // lastLight is 0 after StartAcquisition(0), which asks the box for a dark scan.
            if (!box->ReadScan(lastLight == 0)) return finish(Refused());
        } else if (!box->ReadScanDefault()) {
            return finish(Refused());
        }
        const int w = WaitBoxCompletion(true);
        if (w == 0) return finish(true);
        // A warning result of 1 ends the acquisition as not ok, just like -1.
        if (w != 2) return finish(false);
    }
    // Every attempt ended with the no-spectra code.
    return finish(SetError(kLevelDevice, kCodeDeviceIo, 0));
}

bool CLinqo::IsAcquisitionOk() {
    // A failed acquisition keeps its own error: the box's last request may
    // have ended well, which must not pass for the acquisition.
    if (acquisitionFailed) return false;
    if (demoMode) return true;
    // The box is only inspected here, not waited on. A warning result counts as ok.
    const int w = WaitBoxCompletion(false);
    return w == 0 || w == 1;
}

// --- Configuration ----------------------------------------------------------

bool CLinqo::ApplyConfiguration(const QuorrelConfiguration* c) {
    if (!CNorvikDevice::ApplyConfiguration(c)) return false;
    const int code = configuration.sensorCode[0];
    const uint32_t pixels = static_cast<uint32_t>(configuration.pixelCount[0]);
    const int rows = configuration.rows[0];
    int technology = 0;
    if (code == kSensorFromFile) {
        technology = sensorTechnology;
    } else if (const SensorTableEntry* entry = FindSensorEntry(code)) {
        technology = ReadoutClass(*entry);
    }
    config.leadingPixels = config.trailingPixels = 0;
    if (technology == 2) {
        config.valuesPerScan = pixels;
        transferPixels = static_cast<int32_t>(pixels);
        // For sensors 5, 18 and 19 below 512 pixels, twice the pixels are read out. For example,
        // 256 gives sensor and readout 512, while 256 are still transferred.
        const uint32_t sensor = (code == 5 || code == 18 || code == 19) && pixels < 512 ? 2 * pixels : pixels;
        config.sensorPixels = sensor;
        readoutPixels = static_cast<int32_t>(sensor);
    } else if (technology == 3) {
        config.leadingPixels = config.trailingPixels = 10;
        if (rows < 2) {
            config.sensorPixels = config.valuesPerScan = pixels;
            readoutPixels = transferPixels = static_cast<int32_t>(pixels);
        } else {
            // With several rows, the sensor and the scan hold rows x pixels, for example 4 x 256 =
            // 1024. readoutPixels and transferPixels keep their earlier values.
            config.sensorPixels = config.valuesPerScan = static_cast<uint32_t>(rows) * pixels;
        }
    } else {
        config.sensorPixels = config.valuesPerScan = pixels;
        readoutPixels = transferPixels = static_cast<int32_t>(pixels);
    }
    extraMinimumTime = 100;
    counterClock = 8000000;
    minimumCount = 2;
    // Only the low byte of each value is forwarded.
    config.forwarded[0] = static_cast<uint8_t>(configuration.frontEndType);
    config.forwarded[1] = static_cast<uint8_t>(configuration.multiplexerType);
    config.forwarded[2] = static_cast<uint8_t>(configuration.sensorCode[0]);
    config.channelLength = static_cast<uint16_t>(pixels);
    const int low = code & 0xFF;
    // These sensors get pixel bounds. With a record stream, the channel length and scan size
    // follow readoutPixels, and bound 1 is the last transferred pixel: 256 transferred gives 255.
    // Without a record stream, bound 1 stays unset.
    if (low == 5 || low == 18 || low == 19) {
        config.pixelBounds[0] = 0;
        if (recordStream) {
            config.channelLength = static_cast<uint16_t>(readoutPixels);
            config.valuesPerScan = static_cast<uint32_t>(readoutPixels);
            config.pixelBounds[1] = static_cast<uint16_t>(transferPixels - 1);
        } else {
            config.pixelBounds[1] = kNoPixel;
        }
    }
    config.pixelBounds[2] = config.pixelBounds[3] = kNoPixel;
    return true;
}

bool CLinqo::WriteParameters(bool flag) {
    // While the parameters are locked, nothing is sent. ParaUnlock sends the record held back.
    if (parametersLocked) return true;
    if (!HasBox()) return false;
    if (flag) config.flags |= kFlagReinitialise;
    LinqoScanConfiguration* sent = &config;
    if (!recordStream) {
        // The copy brings over config's own kind and size as well, so both are stamped again for
        // the short record.
        std::memcpy(&shortConfig, &config, 52);
        shortConfig.kind = 1;
        shortConfig.size = 52;
        sent = &shortConfig;
    }
    const bool queued = box->SendConfiguration(sent);
    config.flags &= ~kFlagReinitialise;
    if (!queued) return Refused();
    return WaitBoxCompletion(true) == 0;
}

// The device information is read from the box afresh. Word 0 is always 0.
bool CLinqo::GetHardwareInfo(uint16_t* words) {
    if (!words) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!ReadDeviceInformation()) return false;
    words[0] = 0;
    words[1] = deviceInfo.pldVersion;
    words[2] = deviceInfo.field14;
    words[3] = deviceInfo.firmwareVersion;
    words[4] = deviceInfo.modelNumber;
    return true;
}

// This answers from the device information cached by the last read, without asking the box. The
// same holds for ParaGetPLDVersion.
bool CLinqo::ParaGetModelNo(int reserved, int* out) {
    if (!IsOpen()) return SetError(kLevelIgnored, kCodeNotOpen, 0);
    if (reserved != 0 || !out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = deviceInfo.modelNumber;
    return true;
}

bool CLinqo::ParaGetPLDVersion(int reserved, int* out) {
    if (!IsOpen()) return SetError(kLevelIgnored, kCodeNotOpen, 0);
    if (reserved != 0 || !out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = deviceInfo.pldVersion;
    return true;
}

// Each of the three warning bits is set to on only when it is both requested and supported. For
// example, mask 0x03 enables the ADC and buffer warnings and disables the FIFO warning. Other bits
// of warningsEnabled are left alone.
bool CLinqo::EnableWarnings(int mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    for (const int bit : {kWarningAdc, kWarningSpecBuffer, kWarningFifo}) {
        const bool on = (mask & bit) && (warningsSupported & bit);
        warningsEnabled = static_cast<uint16_t>(on ? warningsEnabled | bit : warningsEnabled & ~bit);
    }
    setFlag(config.flags, kFlagAdcWarnings, IsWarningEnabled(kWarningAdc));
    return WriteParameters(false);
}

bool CLinqo::IsWarningSupported(int) { return true; }

// --- Integration times, work modes, parameters --------------------------------

bool CLinqo::ApplyIntegrationTime(double* time, int which) {
    if (which != 0 && which != 1) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!CNorvikDevice::ApplyIntegrationTime(time, which)) return false;
    if (which == 0)
        config.integrationTime0 = integrationCount1;
    else
        config.integrationTime1 = integrationCount2;
    return true;
}

bool CLinqo::GetIntegrationCounterMax(int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = 0x6FFFFFFF;
    return true;
}

bool CLinqo::GetIntegrationCounterMin(int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = 25;
    return true;
}

// Modes 0 and 1 both pick averaging by the average count, so mode 1 with one average is stored as
// mode 0. Nothing is sent unless write is true and the mode or scan count changed.
bool CLinqo::ApplyWorkMode(int mode, bool write) {
    const uint8_t previousMode = config.acquisitionMode;
    const uint16_t previousScans = config.scanCount;
    if (mode == 0 || mode == 1) {
        config.scanCount = static_cast<uint16_t>(averages);
        config.acquisitionMode = averages == 1 ? 0 : 1;
    } else if (mode == 2) {
        config.scanCount = static_cast<uint16_t>(burstCount);
        config.acquisitionMode = 2;
    } else {
        return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    }
    if (write && (config.acquisitionMode != previousMode || config.scanCount != previousScans))
        return WriteParameters(false);
    return true;
}

// This is called for dark scans. Burst mode is swapped for averaging and marked suspended so that
// ResumeBurstMode can restore it. With only the stream-dark case, the work mode is kept as it is.
bool CLinqo::SuspendBurstMode() {
    const bool streamDark = recordStream && sensorWorkMode == 7;
    const bool burst = workMode == 2;
    if (!streamDark && !burst) return true;
    if (streamDark) config.flags |= kFlagStreamDark;
    if (burst) {
        burstSuspended = 1;
        workMode = averages > 1 ? 1 : 0;
    }
    config.acquisitionMode = static_cast<uint8_t>(workMode);
    config.scanCount = static_cast<uint16_t>(averages);
    return WriteParameters(false);
}

bool CLinqo::ResumeBurstMode() {
    if (!burstSuspended) return true;
    workMode = 2;
    config.acquisitionMode = 2;
    config.scanCount = static_cast<uint16_t>(burstCount);
    burstSuspended = 0;
    return WriteParameters(false);
}

// lastLight is stored for OnStartAcquisition's read. The stream-dark flag is cleared after the
// common start, so the next record sent no longer carries it.
bool CLinqo::StartAcquisition(int light) {
    if (light == 0 && !SuspendBurstMode()) return false;
    lastLight = static_cast<uint16_t>(light);
    const bool started = CNorvikDevice::StartAcquisition(light);
    if (recordStream) config.flags &= ~kFlagStreamDark;
    return started;
}

bool CLinqo::IsWorkModeSupported(int code, int flags) {
    const int firmware = deviceInfo.firmwareVersion;
    // Flag 0x08 needs firmware 166 or later, and flag 0x20 needs 191 or later. Flag 0x10 needs
    // firmware 190 or later and one of the listed codes.
    if (((flags & 0x08) && firmware < 166) || ((flags & 0x20) && firmware < 191))
        return SetError(kLevelIgnored, kCodeNotSupported, kInfoInvalidFlags);
    if (flags & 0x10) {
        const bool listed = code == 5 || code == 9 || code == 11 || code == 13 || code == 49 || code == 51;
        if (firmware < 190 || !listed) return SetError(kLevelIgnored, kCodeNotSupported, kInfoInvalidFlags);
    }
    bool supported;
    // For example, code 6 on firmware 164 is not supported, while on 165 it is. Code 0xFF28
    // depends only on capability bit 0x10.
    if ((code >= 1 && code <= 5) || (code >= 7 && code <= 9) || code == 12 || code == 13)
        supported = true;
    else if (code == 6 || code == 0xFF20 || code == 0xFF21)
        supported = firmware >= 165;
    else if (code == 10 || code == 11 || (code >= 48 && code <= 51))
        supported = firmware >= 190;
    else if (code == 0xFF28)
        supported = (deviceInfo.capabilities & 0x10) != 0;
    else
        supported = false;
    return supported || SetError(kLevelIgnored, kCodeNotSupported, kInfoNotForWorkMode);
}

bool CLinqo::ApplySensorWorkMode(int code, int flags) {
    if (!IsWorkModeSupported(code, flags)) return false;
    setFlag(config.flags, kFlagWorkMode04, flags & 0x04);
    setFlag(config.flags, kFlagWorkMode08, flags & 0x08);
    setFlag(config.flags, kFlagWorkMode10, flags & 0x10);
    setFlag(config.flags, kFlagWorkMode20, flags & 0x20);
    // The output is on when flag 0x04 or flag 0x20 is given.
    workModeOutput = (flags & 0x04) != 0;
    if (flags & 0x20) workModeOutput = true;
    // Code 0xFF28 keeps whatever FIFO capacity it had before.
    if (streamsSpectra(code))
        config.fifoCapacity = 12;
    else if (code != 0xFF28)
        config.fifoCapacity = 1;
    // This copies the member sensorWorkMode, not code, and nothing is sent here.
    config.sensorWorkMode = static_cast<uint16_t>(sensorWorkMode);
    return true;
}

bool CLinqo::SetParameterDouble(int id, double value) { return StoreAndSetIntegrationTime(id, value); }

bool CLinqo::SetParameterInt(int id, int value, int reserved) {
    // Past a mere warning of the common logic the configuration still follows; the result stays false.
    const bool result = CNorvikDevice::SetParameterInt(id, value, reserved);
    if (!result && !HasOnlyWarning()) return false;
    const QuorrelMuxControl& mux = muxControl;
    // Each case only updates config. The box receives it with the next WriteParameters.
    switch (id) {
        case 15: return result && !averagesLimited;
        case 16:
            config.scanCount = static_cast<uint16_t>(workMode == 2 ? burstCount : averages);
            return result && !averagesLimited;
        case 17: config.muxMode = static_cast<uint8_t>(mux.configured ? mux.mode : 0); return result;
        case 18:
        case 19:
            config.channelCount = static_cast<uint8_t>(mux.scanBlockChannels);
            // A multiplexer of kind 7 always selects 1. Otherwise the active channel is used when
            // configured, and 0 when not.
            config.muxSelection = static_cast<uint8_t>(mux.kind == 7 ? 1 : mux.configured ? mux.activeChannel : 0);
            return result;
        // A work mode given without flags clears all four work-mode flags.
        case 21: return ApplySensorWorkMode(value, 0) && result;
        case 22: return ApplySensorWorkMode(sensorWorkMode, value) && result;
        case 29: config.triggerWait = static_cast<uint32_t>(triggerTimeout); return result;
        case 30: return result;
        // Taken by the common logic, but nothing the box keeps.
        default: return Unsupported();
    }
}

bool CLinqo::SetParameterFlag(int id, int value, int) {
    // Ids 24 to 26 map to flash bits 0 to 2; for example, id 26 is bit 0x04. Other ids return
    // false without recording an error.
    if (id < 24 || id > 26) return false;
    const uint8_t bit = static_cast<uint8_t>(1u << (id - 24));
    config.flashBits = static_cast<uint8_t>(value ? config.flashBits | bit : config.flashBits & ~bit);
    if (id == 24) flashMode = value != 0;
    return true;
}

bool CLinqo::GetParameterInt(int id, int* out, int reserved) {
    if (!CNorvikDevice::GetParameterInt(id, out, reserved)) return false;
    // The common logic fills the value, but only these ids count as a success for this box.
    return id == 11 || (id >= 15 && id <= 21) || id == 29 || id == 30;
}

bool CLinqo::GetParameterFlag(int id, uint8_t* out, int) {
    if (id < 24 || id > 26 || !out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = (config.flashBits >> (id - 24)) & 1;
    return true;
}

bool CLinqo::ParaSetMapping(int channel, QuorrelRawData* record) {
    if (!CNorvikDevice::ParaSetMapping(channel, record)) return false;
    record->firstScanCounter = 0;
    record->timeOffset = 0;
    return true;
}

bool CLinqo::ParaSetSpecBuffer(int count) {
    if (!CNorvikDevice::ParaSetSpecBuffer(count)) return false;
    // The count is truncated to 16 bits as the FIFO capacity and sent at once.
    config.fifoCapacity = static_cast<uint16_t>(count);
    return WriteParameters(false);
}

bool CLinqo::ParaUnlock(int) {
    if (!parametersLocked) return SetError(kLevelIgnored, kCodeAborted, kInfoInvalidUse);
    // Unlocking sends the configuration that was held back while locked.
    parametersLocked = 0;
    return WriteParameters(false);
}

bool CLinqo::GetScanCounters(int* a, int* b) {
    // When both pointers are null, this succeeds without calling the common logic. Otherwise the
    // counters come from scanBufferInfo.
    if (!a && !b) return true;
    if (!CNorvikDevice::GetScanCounters(a, b)) return false;
    if (a) *a = scanBufferInfo.unreadBefore;
    if (b) *b = scanBufferInfo.lostRecords;
    return true;
}

// --- Fixed bodies -------------------------------------------------------------

bool CLinqo::ReservedQuery82() { return true; }
bool CLinqo::ReservedQuery83() { return true; }
bool CLinqo::HasDeviceTimeStamps() { return true; }
bool CLinqo::Reserved108(int, int, int) { return false; }
bool CLinqo::IsDataReadEnabled() { return false; }
// The scan buffer is active exactly when the box streams records.
bool CLinqo::IsScanBufferActive() { return recordStream; }

// The result is always false. An error is recorded only for flag 0.
bool CLinqo::Reserved112(int flag) {
    if (flag == 0) SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    return false;
}

// Some of these report unsupported and the others not available, which are two different outcomes
// for callers.
bool CLinqo::I2C_GetTemperature(QuorrelI2CTemperatures*, int, int) { return Unsupported(); }
bool CLinqo::Reserved131(int, int, int) { return Unsupported(); }
bool CLinqo::I2C_SHT21_GetTH(float*, float*, int) { return NotAvailable(); }
bool CLinqo::ReadDeviceIdBlock(uint8_t*, int, int) { return NotAvailable(); }
bool CLinqo::WriteDeviceIdBlock(const uint8_t*, int, int) { return NotAvailable(); }

bool CLinqo::ParaSetTriggerDelay(unsigned delay) {
    // Delays that fit in 16 bits are reported as not available, and larger ones as invalid. For
    // example, 0xFFFF is not available and 0x10000 is invalid.
    if (delay < 0x10000) return NotAvailable();
    return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
}
