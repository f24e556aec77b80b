// The kernel-mode driver device: construction and defaults, opening,
// initialising and closing, the thread hooks, the parameters it keeps in the
// driver block and its fixed bodies.
#include "kmdrv_device.h"

#include <cstring>
#include <tuple>

#include "error_codes.h"
#include "interface_table.h"
#include "platform/win/events.h"

using namespace quorrel;

namespace {

constexpr int32_t kInfoSystemNotSupported = 822;  // "CURRENT OPERATING SYSTEM IS NOT SUPPORTED"
// The only operating-system family the driver runs on.
constexpr int kSupportedWindows = 2000;

constexpr uint16_t kDefaultPixels = 256;
constexpr int16_t kDefaultReserved24 = 10;
constexpr int16_t kDefaultSensorWorkMode = 3;
constexpr uint32_t kDefaultTriggerTimeoutMs = 60000;
// The integration counters are stored as uint16_t in the block. The range 100 to 65000 that the
// two getters report fits in them.
constexpr int32_t kIntegrationCounterMax = 65000;
constexpr int32_t kIntegrationCounterMin = 100;

// Sensor work modes whose scans are buffered in the electronics.
bool buffersSpectra(int mode) {
    // ApplySensorWorkMode gives these modes 12 spectrum buffers in the block and every other mode
    // 1. The modes are 7, 48 through 51, 0xFF21, 0xFF25 and 0xFF27.
    return mode == 7 || (mode >= 48 && mode <= 51) || mode == 0xFF21 || mode == 0xFF25 || mode == 0xFF27;
}

// Asked once: the answer does not change while the process runs.
int windowsVersion() {
    // A function-local static is initialised once and thread-safely by the language, so later
    // calls only read it.
    static const int version = GetWindowsVersion();
    return version;
}

}  // namespace

// The constructor zero-fills the handle-free state first, so SetDefaultParameters starts from an
// all-zero block.
CKMDrvDevice::CKMDrvDevice() : driverHandle(win::INVALID_HANDLE_VALUE) {
    std::memset(devicePath, 0, sizeof devicePath);
    std::memset(&block, 0, sizeof block);
    std::memset(&blockOverlapped, 0, sizeof blockOverlapped);
    std::memset(channelRequests, 0, sizeof channelRequests);
    // Zero-filling leaves allocation null. Each request is marked kNoAllocation so it counts as
    // holding no heap block.
    for (QuorrelChannelRequest& request : channelRequests) request.allocation = kNoAllocation;
    // During construction this virtual call reaches this class's SetDefaultParameters, never a
    // subclass override. Since initialisedOnce is still 0, the pixel counts are set too.
    SetDefaultParameters();
}

CKMDrvDevice::~CKMDrvDevice() {
    // A device deleted without a close: the requests end before the worker is
    // stopped, and the buffers go only after it.
    if (HandleValid()) {
        win::CancelIoEx(driverHandle, nullptr);
        win::CloseHandle(driverHandle);
        driverHandle = win::INVALID_HANDLE_VALUE;
    }
    StopWorkerThread();
    FreeTransferBuffers();
}

bool CKMDrvDevice::InvalidValue(int32_t info) { return SetError(kLevelIgnored, kCodeInvalidParameter, info); }

bool CKMDrvDevice::HandleValid() const {
    const win::HANDLE h = driverHandle;
    // The atomic handle is read once, so all three tests see the same value. A handle of 1 or null
    // counts as closed, just as INVALID_HANDLE_VALUE does.
    return h != win::INVALID_HANDLE_VALUE && h != reinterpret_cast<win::HANDLE>(1) && h != nullptr;
}

void CKMDrvDevice::SetDefaultParameters() {
    // The pixel counts, multiplexer words, scan counters and spectrum buffer are reset only until
    // the first successful initialisation sets initialisedOnce. Close does not clear
    // initialisedOnce, so a reopened device keeps them. The fields below are reset on every call.
    if (!initialisedOnce) {
        readoutPixels = kDefaultPixels;
        transferPixels = kDefaultPixels;
        block.status = 0;
        block.muxValue = 1;
        block.readoutPixels = kDefaultPixels;
        block.totalPixels = kDefaultPixels;
        block.channelPixels = kDefaultPixels;
        block.spectrumPixels = kDefaultPixels;
        block.muxModeWord = 0;
        block.muxChannelWord = 1;
        block.reserved22 = 0;
        block.scanCounterA = 0;
        block.scanCounterB = 0;
        block.specBuffer = 1;
    }
    block.integrationCounter = 0;
    block.deletingCounter = 0;
    block.reserved24 = kDefaultReserved24;
    block.sensorWorkMode = kDefaultSensorWorkMode;
    block.workMode = 0;
    block.scanCount = 1;
    block.flashMode = 0;
    block.flashFlags = 0;
    block.burstRepeat = 1;
    // 60000 ms gives an external trigger one minute.
    block.triggerTimeout = kDefaultTriggerTimeoutMs;
    block.driverError = block.driverErrorInfo = 0;
    block.outputWord = 0;
    block.inputSelect = block.inputLevels = 0;
    block.triggerDelay = 0;
    std::memset(block.scanData, 0, sizeof block.scanData);
    block.i2cAddress = block.i2cMode = block.i2cOffset = block.i2cCount = 0;
    std::memset(block.i2cData, 0, sizeof block.i2cData);
    block.deviceId = 0;
    block.technologyWord = 0;
    block.frontEndType = 0;
    block.sensorCode = 0;
    // configuredPixels goes back to 256 on every call, unlike totalPixels above.
    block.configuredPixels = kDefaultPixels;
    std::memset(block.reserved, 0, sizeof block.reserved);
}

// --- Thread hooks -----------------------------------------------------------

bool CKMDrvDevice::OnStartAcquisition() {
    if (demoMode) {
        // Nothing goes to the driver, so no transfer event follows: the caller
        // waiting for the acquisition is released here.
        const bool ok = AcquireDemoScan();
        win::SetEvent(acquisitionDoneEvent);
        return ok;
    }
    // The request stays with the driver. OnTransferComplete finishes it with the same QDRV_ACQUIRE
    // code.
    return IoControl(QDRV_ACQUIRE);
}

bool CKMDrvDevice::OnTransferComplete() { return FinishOverlappedRead(QDRV_ACQUIRE); }

bool CKMDrvDevice::ArmChannelEvent(int channel) { return ArmChannelInterrupt(channel); }

bool CKMDrvDevice::OnChannelEvent(int channel) { return OnChannelInterrupt(channel); }

bool CKMDrvDevice::GetChannelEventCount(uint8_t* count) {
    if (!count) return InvalidValue();
    *count = channelRequestCount;
    return true;
}

bool CKMDrvDevice::CancelPendingIo() {
    // A closed handle has nothing left to cancel.
    if (!HandleValid()) return true;
    // CancelIo ends only the requests issued by the calling thread, here the worker thread that
    // runs this hook.
    if (win::CancelIo(driverHandle)) return true;
    // The system error is added to kInfoSystemError, so a last error of 6 reports kInfoSystemError
    // + 6.
    return SetError(kLevelDevice, kCodeCloseFailed, kInfoSystemError + static_cast<int32_t>(win::GetLastError()));
}

// --- Opening, initialising, closing -----------------------------------------

bool CKMDrvDevice::Open(int id, int type, int flags, int, int, const char*) {
    // A second open changes nothing and is refused.
    if (isOpen) return SetError(kLevelIgnored, kCodeAlreadyOpen, 0);
    // The buffer comes before the system check. AllocateTransferBuffer frees a buffer left by an
    // earlier open.
    if (!AllocateTransferBuffer()) return false;
    // Any version other than the one supported family ends the open before any device is searched
    // for.
    if (windowsVersion() != kSupportedWindows)
        return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoSystemNotSupported);
    // FindAndOpenDevice sets driverHandle; without it no later step can reach the driver.
    if (!FindAndOpenDevice(id)) return false;
    isOpen = 1;
    isInitialized = 0;
    blockOverlapped.hEvent = nullptr;
    interfaceId = id;
    interfaceActive = 1;
    // The removal registration's refusal does not fail the open: the device
    // then works without a removal notice. A refusal that closed the device
    // again ends the open with the refusal's error.
    if (!EnableRemovalNotification(flags) && !IsOpen()) return false;
    // The base open gets zero options and an empty path whatever the caller passed, and its result
    // is not checked. ReadConfiguration's result decides the open.
    CNorvikDevice::Open(id, type, flags, 0, 0, "");
    return ReadConfiguration(nullptr, false, false);
}

bool CKMDrvDevice::InitializeOperationElectronics(int flags) {
    // After the first initialisation only the per-run fields are reset (see SetDefaultParameters).
    SetDefaultParameters();
    // Each supported warning among 1, 2 and 4 is recorded as supported. Only 2 and 4 are also
    // enabled here.
    for (const int warning : {1, 2, 4}) {
        if (!IsWarningSupported(warning)) continue;
        warningsSupported |= warning;
        // The ADC check stays off until EnableWarnings, and the block's check
        // bits are not touched here.
        if (warning != 1) warningsEnabled |= warning;
    }
    if (!CNorvikDevice::InitializeOperationElectronics(flags)) return false;
    if (!ApplyConfiguration(&configuration)) return false;
    double t = 0.0;  // comes back as the shortest time in effect
    // The first call asks for the shortest time. If it returns 5, for example, both times are then
    // applied as 10: which 0 twice, then which 1.
    if (!ApplyIntegrationTime(&t, 0)) return false;
    t *= 2;
    if (!ApplyIntegrationTime(&t, 0) || !ApplyIntegrationTime(&t, 1)) return false;
    // The block goes to the driver only after the transfer buffer has been sized.
    if (!ResizeTransferBuffer(0, false) || !WriteParameters(false)) return false;
    // Both flags are set before the shutter moves and the worker starts. A failure in either step
    // returns false but leaves them set.
    isInitialized = 1;
    initialisedOnce = 1;
    if (!SetShutter(!IsShutterClosedAtRest(), false, false, -1)) return false;
    // A worker that cannot be created is reported as aborted with kInfoThreadNotCreated.
    if (!StartWorkerThread()) return SetError(kLevelIgnored, kCodeAborted, kInfoThreadNotCreated);
    return true;
}

void CKMDrvDevice::AbortPendingRequests() {
    const win::HANDLE handle = driverHandle;
    // Errors are ignored here, and a handle of 1 is still passed to CancelIoEx.
    if (handle != win::INVALID_HANDLE_VALUE && handle != nullptr) win::CancelIoEx(handle, nullptr);
}

bool CKMDrvDevice::DeInitializeOperationElectronics() {
    // isInitialized stays set when the driver refuses the request.
    if (!IoControl(QDRV_DEINITIALIZE)) return false;
    isInitialized = 0;
    return true;
}

bool CKMDrvDevice::Close() {
    if (HandleValid()) {
        // Every request on the handle ends now, the worker's synchronous
        // acquisition included, which the worker itself could not cancel
        // while it is blocked in it.
        const win::HANDLE handle = driverHandle;
        // ERROR_NOT_FOUND only means nothing was pending, so it is not a failure.
        if (!win::CancelIoEx(handle, nullptr) && win::GetLastError() != win::ERROR_NOT_FOUND)
            return SetError(kLevelDevice, kCodeCloseFailed,
                            kInfoSystemError + static_cast<int32_t>(win::GetLastError()));
        // A failed close keeps driverHandle as it was and leaves the device open.
        if (!win::CloseHandle(handle))
            return SetError(kLevelDevice, kCodeCloseFailed,
                            kInfoSystemError + static_cast<int32_t>(win::GetLastError()));
        driverHandle = win::INVALID_HANDLE_VALUE;
    }
    // The worker may still finish the request it had: what it uses stays until
    // it has been joined. A worker that does not end keeps the object.
    if (!StopWorkerThread()) return false;
    DeletePeripherals();
    isOpen = 0;
    isInitialized = 0;
    interfaceActive = 0;
    configurationFlags = 0;
    configurationValid = 0;
    // The device counts as closed even when a free fails; only the return value reports that
    // failure.
    const bool freed = FreeTransferBuffers();
    block.tailWords = 1;
    std::memset(block.tailStart, 0, sizeof block.tailStart);
    tailLength = 0;
    return freed;
}

// --- Warnings, hardware words, integration times, work modes ----------------

bool CKMDrvDevice::EnableWarnings(int mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    struct Check {
        int warning;
        uint32_t flag;  // the driver's own check of the warning, 0 when it has none
    };
    // Warning 2 has no driver check. Its flag 0 leaves block.flags unchanged in both branches.
    for (const Check c : {Check{1, kFlagWarning1Check}, Check{2, 0}, Check{4, kFlagWarning4Check}}) {
        // A warning that is asked for but not supported is switched off.
        const bool on = (mask & c.warning) && IsWarningSupported(c.warning);
        if (on) {
            warningsEnabled |= c.warning;
            block.flags |= c.flag;
        } else {
            warningsEnabled &= ~c.warning;
            block.flags &= ~c.flag;
        }
    }
    // The block is sent even when no bit changed.
    return IoControl(QDRV_WRITE_PARAMETERS);
}

bool CKMDrvDevice::GetHardwareInfo(uint16_t* words) {
    if (!words) return InvalidValue();
    words[0] = block.firmwareVersion;
    words[1] = block.pldVersion;
    words[2] = block.versionWord3;
    // The low 12 bits and the bits above them are split. A hardware word of 0x3123 gives 0x123 and
    // 3. The caller's array must hold five words.
    words[3] = block.hardwareWord & 0x0FFF;
    words[4] = block.hardwareWord >> 12;
    return true;
}

bool CKMDrvDevice::ApplyIntegrationTime(double* time, int which) {
    if (!CNorvikDevice::ApplyIntegrationTime(time, which)) {
        // Only a failure for a "which" other than 0 or 1 is reported here. For 0 and 1 the base's
        // error stands.
        if (which != 0 && which != 1) return InvalidValue();
        return false;
    }
    // The base's computed counts are cut to the block's 16-bit counters.
    if (which == 0)
        block.integrationCounter = static_cast<uint16_t>(integrationCount1);
    else
        block.deletingCounter = static_cast<uint16_t>(integrationCount2);
    return true;
}

bool CKMDrvDevice::StartAcquisition(int light) {
    // Only a start with light 0 suspends burst mode first; ResumeBurstMode restores it.
    if (light == 0 && !SuspendBurstMode()) return false;
    return CNorvikDevice::StartAcquisition(light);
}

bool CKMDrvDevice::ApplyWorkMode(int mode, bool write) {
    // burstRepeat is part of the comparison although this method never changes it.
    const auto before = std::make_tuple(block.workMode, block.scanCount, block.burstRepeat);
    if (mode == 0 || mode == 1) {
        block.workMode = static_cast<int16_t>(mode);
        block.scanCount = static_cast<uint16_t>(averages);
    } else if (mode == 2) {
        block.workMode = 2;
        block.scanCount = static_cast<uint16_t>(burstCount);
    } else {
        return InvalidValue();
    }
    // When write is false, or nothing changed, no request is made and the result is true.
    if (write && before != std::make_tuple(block.workMode, block.scanCount, block.burstRepeat))
        return WriteParameters(false);
    return true;
}

bool CKMDrvDevice::SuspendBurstMode() {
    if (workMode != 2) return true;
    burstSuspended = 1;
    // For example, 4 averages give mode 1 with 4 scans, and 1 average gives mode 0 with 1 scan.
    workMode = averages > 1 ? 1 : 0;
    block.workMode = static_cast<int16_t>(workMode);
    block.scanCount = static_cast<uint16_t>(averages);
    return WriteParameters(false);
}

bool CKMDrvDevice::ResumeBurstMode() {
    // Resuming without an earlier suspension sends nothing.
    if (!burstSuspended) return true;
    workMode = 2;
    block.workMode = 2;
    block.scanCount = static_cast<uint16_t>(burstCount);
    burstSuspended = 0;
    return WriteParameters(false);
}

bool CKMDrvDevice::ApplySensorWorkMode(int mode, int flags) {
    // Flag 2 only clears kFlagSensorModeNot2; nothing in this method sets it.
    if (flags & 2) block.flags &= ~kFlagSensorModeNot2;
    sensorFlag = (flags & 4) != 0;
    if (sensorFlag)
        block.flags |= kFlagSensorMode4;
    else
        block.flags &= ~kFlagSensorMode4;
    // The buffering choice uses the mode argument, while the block's work mode is taken from the
    // stored sensorWorkMode.
    block.specBuffer = buffersSpectra(mode) ? 12 : 1;
    block.sensorWorkMode = static_cast<int16_t>(sensorWorkMode);
    return true;
}

bool CKMDrvDevice::IsDataReadEnabled() { return (block.flags & kFlagMultiRow) != 0; }

// --- Parameters -------------------------------------------------------------

bool CKMDrvDevice::SetParameterFlag(int id, int value, int) {
    // Only the low byte decides whether the flag is on. A value of 0x100 is off, and 0x101 is on
    // with flashMode 1.
    const bool set = (value & 0xFF) != 0;
    switch (id) {
        case 24:
            flashMode = static_cast<uint8_t>(value);
            block.flashMode = set;
            return true;
        case 25:
            block.flashFlags = static_cast<uint8_t>((block.flashFlags & ~1u) | (set ? 1u : 0u));
            return true;
        case 26:
            if (!set) {
                block.flashFlags &= ~2u;
                return true;
            }
            // Only switching bit 1 on needs the flash option (feature kind 5); switching it off is
            // never checked.
            if (!CheckIoFeature(5, 0)) return false;
            block.flashFlags |= 2u;
            return true;
        // Unknown ids fail without an error record, unlike GetParameterFlag.
        default: return false;
    }
}

bool CKMDrvDevice::GetParameterFlag(int id, uint8_t* out, int) {
    if (!out) return InvalidValue();
    switch (id) {
        case 24: *out = block.flashMode != 0; return true;
        case 25: *out = block.flashFlags & 1u; return true;
        case 26: *out = (block.flashFlags >> 1) & 1u; return true;
        default: return InvalidValue();
    }
}

bool CKMDrvDevice::GetParameterInt(int id, int* out, int reserved) {
    if (!CNorvikDevice::GetParameterInt(id, out, reserved)) return false;
    // The base's value stays in *out. Only ids 11, 15 through 20, 29 and 30 report success.
    return id == 11 || (id >= 15 && id <= 20) || id == 29 || id == 30;
}

bool CKMDrvDevice::WriteParameters(bool reinitialise) {
    // kFlagReinitialise is only set here, never cleared.
    if (reinitialise) block.flags |= kFlagReinitialise;
    return IoControl(QDRV_WRITE_PARAMETERS);
}

bool CKMDrvDevice::ParaUnlock(int) {
    // Unlocking without a lock is refused as invalid use. An unlock always sends the block.
    if (!parametersLocked) return SetError(kLevelIgnored, kCodeAborted, kInfoInvalidUse);
    // The writes the lock held back go now, as one.
    parametersLocked = 0;
    return IoControl(QDRV_WRITE_PARAMETERS);
}

bool CKMDrvDevice::ParaSetSpecBuffer(int count) {
    // The base checks the count before the block takes it.
    if (!CNorvikDevice::ParaSetSpecBuffer(count)) return false;
    block.specBuffer = static_cast<uint16_t>(count);
    return WriteParameters(false);
}

bool CKMDrvDevice::ParaSetTriggerDelay(unsigned delay) {
    // The delay must fit the 16-bit field: 65535 is taken and 65536 is refused.
    if (delay >= 0x10000) return InvalidValue();
    block.triggerDelay = static_cast<uint16_t>(delay);
    return WriteParameters(false);
}

bool CKMDrvDevice::GetIntegrationCounterMax(int* out) {
    if (!out) return InvalidValue();
    *out = kIntegrationCounterMax;
    return true;
}

bool CKMDrvDevice::GetIntegrationCounterMin(int* out) {
    if (!out) return InvalidValue();
    *out = kIntegrationCounterMin;
    return true;
}

bool CKMDrvDevice::GetScanCounters(int* a, int* b) {
    // With both pointers null the base is not asked.
    if (!a && !b) return true;
    if (!CNorvikDevice::GetScanCounters(a, b)) return false;
    // The base fills the values first, and the block's counters then replace them.
    if (a) *a = block.scanCounterA;
    if (b) *b = block.scanCounterB;
    return true;
}

bool CKMDrvDevice::ParaGetPLDVersion(int reserved, int* out) {
    if (!IsOpen()) return SetError(kLevelIgnored, kCodeNotOpen, 0);
    if (reserved != 0 || !out) return InvalidValue();
    *out = block.pldVersion;
    return true;
}

bool CKMDrvDevice::ParaGetModelNo(int reserved, int* out) {
    if (!IsOpen()) return SetError(kLevelIgnored, kCodeNotOpen, 0);
    if (reserved != 0 || !out) return InvalidValue();
    *out = block.hardwareWord >> 12;
    return true;
}

bool CKMDrvDevice::AcquireDemoScan() {
    DeviceErrorRecord* record = GetErrorRecord();
    // The error record is cleared so the scan starts without an earlier error.
    record->level = record->code = record->info = 0;
    // The demo values come with the reading of the spectra.
    return true;
}

bool CKMDrvDevice::IsAcquisitionOk() {
    const int32_t level = GetErrorRecord()->level;
    // Only levels from kLevelHardware up to, but not including, kLevelInvalidPixels count as a
    // failed acquisition.
    return level < kLevelHardware || level >= kLevelInvalidPixels;
}

// --- Fixed bodies -----------------------------------------------------------

bool CKMDrvDevice::ReservedQuery82() { return false; }
// These queries answer false without an error. The unsupported operations below report
// NotAvailable, and ApplyLinearization succeeds without doing anything.
bool CKMDrvDevice::ReservedQuery83() { return false; }
bool CKMDrvDevice::HasDeviceTimeStamps() { return false; }
bool CKMDrvDevice::IsScanBufferActive() { return false; }
bool CKMDrvDevice::ReservedQuery107(int, int) { return false; }
bool CKMDrvDevice::Reserved108(int, int, int) { return false; }
bool CKMDrvDevice::ParaSetKrestaTriggerPositions(int, int, int) { return NotAvailable(); }
bool CKMDrvDevice::ParaGetKrestaUnitStatus(void*) { return NotAvailable(); }
bool CKMDrvDevice::I2C_SHT21_GetTH(float*, float*, int) { return NotAvailable(); }
bool CKMDrvDevice::ReadDeviceIdBlock(uint8_t*, int, int) { return NotAvailable(); }
bool CKMDrvDevice::WriteDeviceIdBlock(const uint8_t*, int, int) { return NotAvailable(); }
bool CKMDrvDevice::ApplyLinearization(bool) { return true; }

bool CKMDrvDevice::Reserved112(int flag) {
    // An error is recorded only for flag 0; the result is false either way.
    if (flag == 0) InvalidValue();
    return false;
}
