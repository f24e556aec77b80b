// The USB interfaces: finding and opening the device, their feature and
// sensor-work-mode tables, the sensor work mode around I2C requests, the
// device-id block, humidity and trigger delay, and the take-over of a device
// that was unplugged and plugged back.
#include "usb_device.h"

#include <cstring>

#include "dev_notify.h"
#include "error_codes.h"
#include "interface_table.h"
#include "platform/kdriver/device_io.h"
#include "platform/win/file_access.h"
#include "sensor_table.h"

using namespace quorrel;

namespace {

constexpr int32_t kInfoChannelNumber = 827;    // "INVALID CHANNEL NUMBER"
constexpr int32_t kInfoObsolete = 837;         // "FIRMWARE IS OBSOLETE"
constexpr int32_t kInfoLatchMode = 848;        // "LATCHMODE NOT SUPPORTED"
// FindAndOpenDevice tries device indexes 0 to 14 of the class, one handle at a time, before it
// gives up.
constexpr int kDevicesTried = 15;
// Device paths hold up to 255 characters and a zero (devicePath).
constexpr size_t kMostPathCharacters = 255;
// Byte offset into interfaceImage where the word copied into block.interfaceImageWord starts; it
// is copied before the base initialisation for model 2 and for every CVaskoUSB11.
constexpr int kInterfaceImageWordOffset = 20;
// Logic (PLD) version threshold for the third digital line on non-model-2 interfaces. Input and
// output checks want at least 203, while CheckIoFeature kind 6 wants strictly more than 203.
constexpr uint16_t kFirstLogicWithThreeLines = 203;
// ReadDeviceIdBlock and WriteDeviceIdBlock refuse any offset + length above this. For example,
// offset 200 with length 64 gives 264 and is refused.
constexpr int kDeviceIdBlockBytes = 256;
// Replaces the divider 800 set by the constructor when CVaskoTrelm applies a configuration whose
// sensor is not taken from a file.
constexpr uint16_t kDividerTrelm = 200;
// Waits before each of the three parameter writes that bring a re-attached device back.
constexpr uint32_t kTakeOverWaitsMs[] = {500, 1000, 1500};

// Linear search. An empty list never matches.
bool inList(int value, std::initializer_list<int> list) {
    for (int v : list)
        if (v == value) return true;
    return false;
}
// Both ends are inclusive, so inRange(51, 48, 51) is true.
bool inRange(int value, int low, int high) { return value >= low && value <= high; }

// Sensor work modes whose I2C requests run with the sensor work mode switched to 3.
bool switchesForI2C(int mode) { return inList(mode, {6, 7, 0xFF20, 0xFF21}) || inRange(mode, 48, 51); }
// Refused with the flag value 2.
bool refusedWithFlag2(int mode) { return switchesForI2C(mode) || mode == 0xFF25; }
// The only modes the flag value 4 allows.
bool allowedWithFlag4(int mode) {
    // Modes 48-51 are also in switchesForI2C, so asking with flags 2 and 4 together refuses them
    // through the flag-2 check.
    return inList(mode, {4, 5, 0xFF22, 0xFF23}) || inRange(mode, 8, 13) || inRange(mode, 48, 51);
}

}  // namespace

// --- Construction and connection ---------------------------------------------

CUSBDevice::CUSBDevice() {
    // Both dividers start equal at 800; only the Trelm configuration path changes them, and it
    // sets both together.
    block.clockDivider = 800;
    counterDivider = 800;
}

// Stopping the worker comes first, because its requests still run through AroundIoControl on this
// object.
CUSBDevice::~CUSBDevice() {
    // The worker's requests pass this class's AroundIoControl: it ends first.
    StopWorkerThread();
    // A device deleted without a close leaves no registration behind.
    if (notificationService && HandleValid()) notificationService->WatchDeviceHandle(false, driverHandle);
}

// Records the code and info at kLevelIgnored and hands back SetError's result; callers return it
// unchanged, often as the right side of an "ok ||" expression.
bool CUSBDevice::Refuse(int32_t code, int32_t info) { return SetError(kLevelIgnored, code, info); }

// removedFlag is set when a take-over could not rewrite the parameters. Access is then refused as
// not initialised, even though the handle is valid.
bool CUSBDevice::CheckConnection(bool forAccess) {
    if (forAccess && removedFlag) return Refuse(kCodeNotInitialized, kInfoArrivalFailed);
    if (!IsConnected()) return Refuse(kCodeDeviceNotAvailable, 0);
    return true;
}

// Both conditions are needed: CloseDeviceHandle can invalidate the handle while isOpen still
// holds, and the device then counts as disconnected.
bool CUSBDevice::IsConnected() { return isOpen && HandleValid(); }

bool CUSBDevice::Close() {
    // The handle is closed even when its registration cannot be undone, so
    // that a forced close always frees the slot.
    if (notificationService && HandleValid()) notificationService->WatchDeviceHandle(false, driverHandle);
    return CKMDrvDevice::Close();
}

// Unregisters before the handle goes. The atomic exchange lets only one caller get the live
// handle, so a second call finds it invalid and returns false.
bool CUSBDevice::CloseDeviceHandle() {
    if (notificationService && HandleValid()) notificationService->WatchDeviceHandle(false, driverHandle);
    // Whatever the registration said: a removed device is disconnected afterwards.
    const win::HANDLE handle = driverHandle.exchange(win::INVALID_HANDLE_VALUE);
    if (handle == win::INVALID_HANDLE_VALUE) return false;
    return win::CloseHandle(handle) != 0;
}

// The argument is ignored. Without a notification service, success is reported and nothing is
// registered.
bool CUSBDevice::EnableRemovalNotification(int) {
    if (!notificationService) return true;
    return notificationService->WatchDeviceHandle(true, driverHandle);
}

// --- Finding and opening ----------------------------------------------------

bool CUSBDevice::FindAndOpenDevice(int id) {
    // Holds the system error of the last index tried. It becomes info kInfoSystemError + error in
    // the final record, or 0 when that last attempt left none.
    win::DWORD lastError = 0;
    for (int index = 0; index < kDevicesTried; ++index) {
        // One character more than a device path holds tells a longer one.
        char path[kMostPathCharacters + 2] = {};
        win::HANDLE handle = OpenDeviceInterface(ClassCode(), index, path, sizeof path, 0);
        lastError = win::GetLastError();
        if (handle == win::INVALID_HANDLE_VALUE) continue;
        // The buffer has room for 256 characters and a zero, so a strlen of 256 shows a path that
        // devicePath (255 characters and a zero) could not hold.
        if (std::strlen(path) > kMostPathCharacters) {
            // Never kept under a cut path.
            win::CloseHandle(handle);
            continue;
        }
        std::memcpy(devicePath, path, sizeof devicePath);
        driverHandle = handle;
        // The driver error fields are cleared, so a failed identify reports only its own error.
        block.driverError = block.driverErrorInfo = 0;
        // A match keeps the handle and ends the search. A mismatch, or a failure below hardware
        // level, closes the handle and goes on to the next index.
        if (IoControl(QDRV_IDENTIFY)) {
            if (block.deviceId == id) return true;
        } else if (GetErrorRecord()->level == kLevelHardware) {
            // The search ends at the first driver error; the handle stays for the close.
            return false;
        }
        win::CloseHandle(driverHandle.exchange(win::INVALID_HANDLE_VALUE));
    }
    // Reached only when no index gave a handle whose identify returned id.
    return SetError(kLevelDevice, kCodeNoDevice, lastError ? kInfoSystemError + static_cast<int32_t>(lastError) : 0);
}

bool CUSBDevice::OpenDevicePath(const char* path) {
    // A null or overlong path fails without touching the error record or devicePath.
    if (!path || std::strlen(path) > kMostPathCharacters) return false;
    std::memset(devicePath, 0, sizeof devicePath);
    std::memcpy(devicePath, path, std::strlen(path));
    const win::HANDLE handle = win::CreateDeviceFileA(path, win::GENERIC_READ | win::GENERIC_WRITE, 0,
                                                      win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL);
    if (handle == win::INVALID_HANDLE_VALUE) return false;
    driverHandle = handle;
    block.driverError = block.driverErrorInfo = 0;
    // The transfer buffer is allocated before identify, unlike in FindAndOpenDevice.
    if (!AllocateTransferBuffer()) return false;
    // Unlike FindAndOpenDevice, whatever id the device reports is adopted. A non-hardware identify
    // failure is tolerated, and the result then rests only on the handle.
    if (IoControl(QDRV_IDENTIFY))
        interfaceId = block.deviceId;
    else if (GetErrorRecord()->level == kLevelHardware)
        return false;
    return HandleValid();
}

// Only a device object with the same interfaceId can be taken over.
bool CUSBDevice::TakeOverDevice(CUSBDevice* other) {
    if (!other || other->interfaceId != interfaceId) return false;
    // The other object's handle becomes invalid, so its Close and destructor skip the
    // unregistration and the close of the handle that now belongs here.
    driverHandle = other->driverHandle.exchange(win::INVALID_HANDLE_VALUE);
    std::memcpy(devicePath, other->devicePath, sizeof devicePath);
    // Without the registration the device works on without a removal notice.
    if (notificationService) notificationService->WatchDeviceHandle(true, driverHandle);
    // An uninitialised device keeps the handle but has no parameters to restore, so the result is
    // false and removedFlag stays unchanged.
    if (!isInitialized) return false;
    bool written = false;
    // Up to three writes, with pauses of 500, 1000 and 1500 ms before them (3 s at most in all).
    // The loop stops at the first write that succeeds.
    for (const uint32_t ms : kTakeOverWaitsMs) {
        PauseUnlessQuit(ms);
        if ((written = IoControl(QDRV_WRITE_PARAMETERS))) break;
    }
    // The latch mode is restored only after the parameters were written, and only when a latch
    // word was saved.
    if (written && savedLatchWord) written = ParaSetInputLatchMode(0, true);
    removedFlag = written ? 0 : 1;
    return written;
}

// --- Initialisation and configuration ----------------------------------------

bool CUSBDevice::InitializeOperationElectronics(int flags) {
    // Non-model-2 CUSBDevice interfaces go straight to the base initialisation, without the image
    // word or the flag.
    if (IsModel2()) {
        std::memcpy(&block.interfaceImageWord, interfaceImage + kInterfaceImageWordOffset, sizeof block.interfaceImageWord);
        block.flags |= kFlagSensorModeNot2;
    }
    return CKMDrvDevice::InitializeOperationElectronics(flags);
}

bool CVaskoUSB11::InitializeOperationElectronics(int flags) {
    std::memcpy(&block.interfaceImageWord, interfaceImage + kInterfaceImageWordOffset, sizeof block.interfaceImageWord);
    block.flags |= kFlagSensorModeNot2;
    return CKMDrvDevice::InitializeOperationElectronics(flags);
}

bool CUSBDevice::ApplyConfiguration(const QuorrelConfiguration* config) {
    if (!CKMDrvDevice::ApplyConfiguration(config)) return false;
    // These values are set only after the base configuration succeeded; on failure the earlier
    // values stay.
    counterClock = 8000000;  // Hz
    extraMinimumTime = 100;  // us
    return true;
}

bool CVaskoTrelm::ApplyConfiguration(const QuorrelConfiguration* config) {
    if (!CVaskoUSB11::ApplyConfiguration(config)) return false;
    // When the sensor is taken from a file, the USB11 dividers stay in place and longTimeOption is
    // not checked.
    if (configuration.sensorCode[0] == kSensorFromFile) return true;
    if (longTimeOption) return Refuse(kCodeInvalidParameter, kInfoNotSupported);
    block.clockDivider = counterDivider = kDividerTrelm;
    return true;
}

// Any combination of bits 1, 2 and 4 passes: 5 is true, 8 or 9 is false, and 0 is true.
bool CUSBDevice::IsWarningSupported(int bits) { return (bits & ~7) == 0; }

bool CUSBDevice::MatchesDeviceGuid(const win::GUID* guid) {
    const win::GUID* own = DeviceInterfaceClass(ClassCode());
    // False for a null guid or for a class code with no known GUID; otherwise it compares the raw
    // GUID bytes.
    return guid && own && std::memcmp(guid, own, sizeof *own) == 0;
}

// USB interfaces take no channel interrupts, so all three hooks answer n/a.
bool CUSBDevice::ArmChannelInterrupt(int) { return NotAvailable(); }
bool CUSBDevice::OnChannelInterrupt(int) { return NotAvailable(); }
bool CUSBDevice::ConfigureChannelInterrupts(int) { return NotAvailable(); }

// --- Sensor work modes ------------------------------------------------------

bool CUSBDevice::IsWorkModeSupported(int mode, int flags) {
    const bool model2 = IsModel2();
    const uint16_t firmware = block.firmwareVersion;
    // Each flag bit that is set must pass its own check, in the order 2, 4, 16, before the mode
    // itself is judged. Flag 16 is only for non-model-2 interfaces with firmware 3021 or later and
    // mode 5.
    if (flags & 2) {
        if (!model2 || refusedWithFlag2(mode)) return Refuse(kCodeNotSupported, kInfoInvalidFlags);
    }
    if (flags & 4) {
        if (!model2 || firmware < 3011 || !allowedWithFlag4(mode)) return Refuse(kCodeNotSupported, kInfoInvalidFlags);
    }
    if (flags & 16) {
        if (model2 || firmware < 3021 || mode != 5) return Refuse(kCodeNotSupported, kInfoInvalidFlags);
    }
    // These modes pass on any firmware once the flags allow them. Mode 10 on model 2 with firmware
    // 3050 falls to the next test and is refused, because it needs 3103.
    if (inRange(mode, 1, 9) || mode == 12 || mode == 13 || mode == 0xFF22 || mode == 0xFF23) return true;
    if (mode == 10 || mode == 11 || inRange(mode, 48, 51))
        return (model2 && firmware >= 3103) || Refuse(kCodeNotSupported, kInfoNotForWorkMode);
    if (inList(mode, {0xFF03, 0xFF20, 0xFF21})) return firmware >= 1009 || Refuse(kCodeNotSupported, kInfoNotForWorkMode);
    return Refuse(kCodeNotSupported, kInfoNotForWorkMode);
}

bool CVaskoUSB11::IsWorkModeSupported(int mode, int flags) {
    // Unlike CUSBDevice, no model or firmware checks are made, and flag 16 is ignored.
    if ((flags & 2) && refusedWithFlag2(mode)) return Refuse(kCodeNotSupported, kInfoInvalidFlags);
    if ((flags & 4) && !allowedWithFlag4(mode)) return Refuse(kCodeNotSupported, kInfoInvalidFlags);
    if (inRange(mode, 1, 9) || mode == 12 || mode == 13 || inList(mode, {0xFF03, 0xFF20, 0xFF21, 0xFF22, 0xFF23}))
        return true;
    // The four modes listed here are refused as not supported; any other unknown mode is refused
    // as an invalid parameter.
    if (inList(mode, {0xFF05, 0xFF06, 0xFF26, 0xFF28})) return Refuse(kCodeNotSupported, kInfoNotForWorkMode);
    return Refuse(kCodeInvalidParameter, kInfoNotForWorkMode);
}

void CUSBDevice::MarkSensorFlags(int flags) {
    // The flag is only ever set here and never cleared.
    if (!(flags & 2)) block.flags |= kFlagSensorModeNot2;
}

bool CUSBDevice::ApplySensorWorkMode(int mode, int flags) {
    if (!IsWorkModeSupported(mode, flags)) return false;
    if (IsModel2()) MarkSensorFlags(flags);
    // The flag-16 bit is copied anew on each call, so a call without flag 16 clears it.
    if (flags & 16)
        block.flags |= kFlagSensorMode16;
    else
        block.flags &= ~kFlagSensorMode16;
    return CKMDrvDevice::ApplySensorWorkMode(mode, flags);
}

bool CVaskoUSB11::ApplySensorWorkMode(int mode, int flags) {
    if (!IsWorkModeSupported(mode, flags)) return false;
    MarkSensorFlags(flags);
    return CKMDrvDevice::ApplySensorWorkMode(mode, flags);
}

bool CUSBDevice::AroundIoControl(uint32_t code, bool after) {
    if (after) {
        // The restoring write itself passes the before path and clears the mark, so the restore
        // runs once per I2C request.
        if (workModeSwitched) {
            SetParameterInt(21, savedSensorWorkMode, 0);
            WriteParameters(false);
        }
        return true;
    }
    // The parameter writes below pass here with their own code and clear the
    // mark; it is set only after them, for the I2C request itself.
    workModeSwitched = 0;
    // Only I2C probe and transfer requests save parameter 21; other requests just clear the mark.
    if (code != QDRV_I2C_PROBE && code != QDRV_I2C_TRANSFER) return true;
    int mode = 0;
    GetParameterInt(21, &mode, 0);
    savedSensorWorkMode = mode;
    // In any other mode the I2C request runs unchanged and nothing is restored afterwards.
    if (!switchesForI2C(mode)) return true;
    // An image to write already lies in the tail: the parameter write sends
    // the block's last four bytes over its first four, so they carry them.
    if (transferBuffer) std::memcpy(block.tailStart, Tail(), sizeof block.tailStart);
    SetParameterInt(21, 3, 0);
    WriteParameters(false);
    workModeSwitched = 1;
    return true;
}

// --- Feature checks ---------------------------------------------------------

bool CUSBDevice::CheckIoFeature(int kind, int number) {
    const bool model2 = IsModel2();
    const uint16_t logic = block.pldVersion;
    const uint16_t firmware = block.firmwareVersion;
    switch (kind) {
        case 0:
        case 2:
            if (!inRange(number, 1, 3)) return Refuse(kCodeInvalidParameter, kInfoChannelNumber);
            if (number == 3 && !model2) {
                if (block.inputSource == 1) return Refuse(kCodeNotAvailable, kInfoNotSupported);
                if (logic < kFirstLogicWithThreeLines) return Refuse(kCodeNotSupported, kInfoObsolete);
            }
            return true;
        case 1:
            if (!inRange(number, 0, 7)) return Refuse(kCodeInvalidParameter, kInfoChannelNumber);
            // Numbers 4-7 have bit 4 set and are refused unless the interface is model 2.
            if ((number & 4) && !model2) return Refuse(kCodeInvalidParameter, kInfoLatchMode);
            return true;
        case 3:
            // Here the info field carries the rejected number itself, not a detail code.
            if (number < 0 || number > 3) return Refuse(kCodeInvalidParameter, number);
            if (number < 3 || model2) return true;
            if (logic < kFirstLogicWithThreeLines) return Refuse(kCodeNotSupported, kInfoObsolete);
            if (firmware <= 2004) return Refuse(kCodeNotSupported, kInfoNotSupported);
            return true;
        case 4: return firmware >= 2507 || Refuse(kCodeNotSupported, kInfoObsolete);
        case 5: return true;
        case 6:
            // Logic 203 with firmware 2011 is refused, because the logic version must be above
            // 203.
            return model2 || (logic > kFirstLogicWithThreeLines && firmware >= 2011) ||
                   Refuse(kCodeNotSupported, kInfoObsolete);
        default: return Refuse(kCodeNotSupported, kInfoNotSupported);
    }
}

bool CVaskoUSB11::CheckIoFeature(int kind, int number) {
    switch (kind) {
        case 0:
        // USB11 checks only the ranges; logic and firmware play no part, and kind 3 is always
        // refused.
        case 2: return inRange(number, 1, 3) || Refuse(kCodeInvalidParameter, kInfoChannelNumber);
        case 1: return inRange(number, 0, 7) || Refuse(kCodeInvalidParameter, kInfoChannelNumber);
        case 3: return Refuse(kCodeNotAvailable, kInfoNotSupported);
        case 4:
        case 5:
        case 6: return true;
        default: return Refuse(kCodeNotSupported, kInfoNotSupported);
    }
}

// --- Digital lines ----------------------------------------------------------

bool CUSBDevice::IsDigInputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return Refuse(kCodeNotInitialized, 0);
    if (!mask) return InvalidValue();
    // Mask 3 means inputs 1 and 2; mask 7 adds input 3.
    const bool twoInputs = !IsModel2() && (block.pldVersion < kFirstLogicWithThreeLines || block.inputSource == 1);
    *mask = twoInputs ? 3 : 7;
    return true;
}

bool CVaskoUSB11::IsDigInputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return Refuse(kCodeNotInitialized, 0);
    if (!mask) return InvalidValue();
    *mask = 7;
    return true;
}

bool CUSBDevice::IsDigOutputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return Refuse(kCodeNotInitialized, 0);
    if (!mask) return InvalidValue();
    // With ?: binding loosest, this is (old logic or sensorFlag) ? 3 : 7. Model 2 on an ulvar line
    // gives 7 & ~2 = 5.
    uint8_t outputs = (!IsModel2() && block.pldVersion < kFirstLogicWithThreeLines) || sensorFlag ? 3 : 7;
    if (OnUlvarLine()) outputs &= static_cast<uint8_t>(~2u);
    // Output 3 is dropped when CheckIoFeature refuses it. That check still records its error in
    // the record, although this method returns true.
    if (!CheckIoFeature(2, 3)) outputs &= static_cast<uint8_t>(~4u);
    *mask = outputs;
    return true;
}

bool CVaskoUSB11::IsDigOutputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return Refuse(kCodeNotInitialized, 0);
    if (!mask) return InvalidValue();
    *mask = OnUlvarLine() ? 5 : 7;
    return true;
}

// --- I2C probe, humidity, trigger delay ---------------------------------------

void CUSBDevice::ClearI2CWord() { block.i2cAddress = block.i2cMode = block.i2cOffset = block.i2cCount = 0; }

bool CUSBDevice::ProbeRequest(int address) {
    block.i2cAddress = static_cast<uint8_t>(address);
    // Success needs the request to succeed and a nonzero first data byte. Only on failure are the
    // I2C fields cleared.
    if (IoControl(QDRV_I2C_PROBE) && block.i2cData[0] != 0) return true;
    ClearI2CWord();
    return false;
}

bool CUSBDevice::I2C_Probe(int address) {
    if (IsModel2()) return ProbeRequest(address);
    // Non-model-2 interfaces probe by reading two bytes at offset 0; the result is just whether
    // that transfer succeeded.
    block.i2cAddress = static_cast<uint8_t>(address);
    block.i2cMode = static_cast<uint8_t>(kI2CRead);
    block.i2cOffset = 0;
    block.i2cCount = 2;
    const bool done = IoControl(QDRV_I2C_TRANSFER);
    ClearI2CWord();
    return done;
}

bool CVaskoUSB11::I2C_Probe(int address) { return ProbeRequest(address); }

bool CVaskoUSB11::I2C_SHT21_GetTH(float* temperature, float* humidity, int) {
    // Interfaces whose hardwareWord, shifted right by 12, is below 4 have no humidity sensor
    // reading.
    if ((block.hardwareWord >> 12) < 4) return Refuse(kCodeNotAvailable, kInfoNotSupported);
    if (!temperature || !humidity) return InvalidValue();
    // The raw values are hundredths, so 2345 turns into 23.45.
    if (!IoControl(QDRV_READ_HUMIDITY)) return false;
    *temperature = static_cast<float>(block.temperature) / 100.0f;  // degrees Celsius
    *humidity = static_cast<float>(block.humidity) / 100.0f;        // percent
    return true;
}

bool CUSBDevice::ParaSetTriggerDelay(unsigned delay) {
    // Model 2 needs firmware 3103 and others 3021; CVaskoUSB11 skips this check.
    if (block.firmwareVersion < (IsModel2() ? 3103 : 3021)) return Refuse(kCodeNotAvailable, kInfoNotSupported);
    return CKMDrvDevice::ParaSetTriggerDelay(delay);
}

bool CVaskoUSB11::ParaSetTriggerDelay(unsigned delay) { return CKMDrvDevice::ParaSetTriggerDelay(delay); }

// --- Device-id block --------------------------------------------------------

bool CUSBDevice::DeviceIdRequest(uint8_t mode, int length, int offset) {
    // Offset and count travel as 16-bit fields; the 8-bit I2C offset and count are set to 0xFF.
    block.offset16 = static_cast<uint16_t>(offset);
    block.count16 = static_cast<uint16_t>(length);
    block.i2cAddress = 0;
    block.i2cMode = mode;
    block.i2cOffset = block.i2cCount = 0xFF;
    // The buffer is sized in 16-bit words, so 256 bytes ask for 128 words.
    return ResizeTransferBuffer(length / 2, false);
}

bool CUSBDevice::ReadDeviceIdBlock(uint8_t* out, int length, int offset) {
    if (!IsModel2()) return Refuse(kCodeNotAvailable, kInfoNotSupported);
    // The block holds 256 bytes: nothing is read or copied beyond them.
    if (!out || length < 0 || offset < 0 || offset + length > kDeviceIdBlockBytes) return InvalidValue();
    if (!DeviceIdRequest(kI2CReadDeviceIdBlock, length, offset)) return false;
    const bool done = IoControl(QDRV_DEVICE_ID_BLOCK);
    ClearI2CWord();
    // The tail is copied out only when the request succeeded; the I2C fields are cleared in both
    // cases.
    if (done) std::memcpy(out, Tail(), static_cast<size_t>(length));
    return done;
}

bool CUSBDevice::WriteDeviceIdBlock(const uint8_t* data, int length, int offset) {
    if (!IsModel2()) return Refuse(kCodeNotAvailable, kInfoNotSupported);
    if (!data || length < 0 || offset < 0 || offset + length > kDeviceIdBlockBytes) return InvalidValue();
    if (!DeviceIdRequest(kI2CWriteDeviceIdBlock, length, offset)) return false;
    // The data goes into the tail after the resize, which may reallocate it, and before the
    // request that sends it.
    std::memcpy(Tail(), data, static_cast<size_t>(length));
    const bool done = IoControl(QDRV_DEVICE_ID_BLOCK);
    ClearI2CWord();
    return done;
}
