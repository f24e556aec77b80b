// The PCI and PCI Express boards: construction, their firmware thresholds,
// work modes and line features, finding and opening the n-th board, the open
// request, and the channel requests that report the board's acquisition events.
#include "pci_device.h"

#include <cstring>

#include "application.h"
#include "error_codes.h"
#include "interface_table.h"
#include "platform/win/events.h"
#include "platform/win/heap.h"

using namespace quorrel;

namespace {

// Recorded when a channel request is neither issued nor left pending.
constexpr int32_t kCodeRequestEvents = 313;  // "REQUEST ACQ EVENTS FAILED"
constexpr int32_t kInfoFirmwareObsolete = 837;  // "FIRMWARE IS OBSOLETE"
constexpr int32_t kInfoChannelNumber = 827;     // "INVALID CHANNEL NUMBER"
constexpr int32_t kInfoTooManyRequests = 849;
constexpr int kOpenRequestFlag = 4;  // open flags bit 2: send the open request
constexpr int kProbeMode = 32;
constexpr uint16_t kDivider = 800;

// A call that left error 0 records info 0; any other error e gives kInfoSystemError + e.
int32_t systemErrorInfo(win::DWORD error) { return error ? kInfoSystemError + static_cast<int32_t>(error) : 0; }

// How a board class answers a sensor work mode: accepted from a firmware on
// (0: always), or refused with a code.
struct ModeRule {
    int first, last;  // the modes of the row
    int firmware;     // accepted from this firmware on; -1 never
    int32_t code;     // the refusal below that firmware (or always)
};
// PCI board; modes without a row are refused 505/805.
constexpr ModeRule kPciModes[] = {
    {1, 5, 0, 0},           {8, 9, 0, 0},           {12, 13, 0, 0},         {6, 7, 1100, 310},
    {10, 11, -1, 505},      {0xFF01, 0xFF02, 0, 0}, {0xFF04, 0xFF04, 0, 0}, {0xFF24, 0xFF24, 0, 0},
    {0xFF05, 0xFF06, 1235, 310}, {0xFF20, 0xFF21, 1117, 310}, {0xFF25, 0xFF25, 1117, 310},
    {0xFF22, 0xFF23, -1, 310}, {0xFF26, 0xFF26, 1225, 310}, {0xFF27, 0xFF27, 1239, 310},
};
// PCI Express board.
constexpr ModeRule kPciExpressModes[] = {
    {1, 9, 0, 0},           {12, 13, 0, 0},         {10, 11, -1, 505},      {0xFF05, 0xFF06, 0, 0},
    {0xFF20, 0xFF21, 0, 0}, {0xFF25, 0xFF25, 0, 0}, {0xFF27, 0xFF27, 0, 0},
};

// Returns the first row whose inclusive range holds the mode, or null. The rows of each table do
// not overlap, so their order never changes the answer.
template <size_t N>
const ModeRule* findMode(const ModeRule (&rules)[N], int mode) {
    for (const ModeRule& r : rules)
        if (mode >= r.first && mode <= r.last) return &r;
    return nullptr;
}

}  // namespace

CPCIDevice::CPCIDevice() {
    clockDivider = kDivider;
    counterDivider = kDivider;
    block.triggerDelay = 1;
}

// Cancels every overlapped request of this process on the driver handle, then stops the worker.
CPCIDevice::~CPCIDevice() {
    if (HandleValid()) win::CancelIoEx(driverHandle, nullptr);
    StopWorkerThread();
}

// Example: first 1207 on firmware 1203 returns SetError's result with code and info, while
// firmware 1207 returns true.
bool CPCIDevice::NeedsFirmware(int first, int32_t code, int32_t info) {
    return block.firmwareVersion >= first || SetError(kLevelIgnored, code, info);
}

// Bit 1 needs firmware 1011 and bit 2 needs 1100; other bits are never supported. PCI Express
// skips these thresholds.
bool CPCIDevice::IsWarningSupported(int bit) {
    if (bit == 1) return block.firmwareVersion >= 1011;
    if (bit == 2) return block.firmwareVersion >= 1100;
    return false;
}

bool CPCIEDevice::IsWarningSupported(int bit) { return bit == 1 || bit == 2; }

// The counter clock and minimum count are written only after the base configuration succeeds.
bool CPCIDevice::ApplyConfiguration(const QuorrelConfiguration* config) {
    if (!CKMDrvDevice::ApplyConfiguration(config)) return false;
    counterClock = 8000000;
    minimumCount = 2;
    return true;
}

// Flag values 2 and 4 are refused before any lookup. Example: mode 7 hits row {6, 7, 1100, 310},
// so it is refused with 310 on firmware 1050 and accepted from 1100. Modes 10 and 11 are always
// refused with 505.
bool CPCIDevice::IsWorkModeSupported(int mode, int flags) {
    if (flags & (2 | 4)) return SetError(kLevelIgnored, kCodeNotSupported, kInfoInvalidFlags);
    const ModeRule* rule = findMode(kPciModes, mode);
    if (!rule) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoNotForWorkMode);
    if (rule->firmware < 0) return SetError(kLevelIgnored, rule->code, kInfoNotForWorkMode);
    return NeedsFirmware(rule->firmware, rule->code, kInfoNotForWorkMode);
}

// There is no firmware threshold here. Modes 10 and 11 are refused as invalid parameters rather
// than with 505, and 0xFF26 has no row.
bool CPCIEDevice::IsWorkModeSupported(int mode, int flags) {
    if (flags & (2 | 4)) return SetError(kLevelIgnored, kCodeNotSupported, kInfoInvalidFlags);
    const ModeRule* rule = findMode(kPciExpressModes, mode);
    if (!rule || rule->firmware < 0) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoNotForWorkMode);
    return true;
}

bool CPCIDevice::ApplySensorWorkMode(int mode, int flags) {
    if (!IsWorkModeSupported(mode, flags)) return false;
    // For this mode a burst repeat of 0 becomes 1 before the base applies the mode.
    if (mode == 0xFF26 && block.burstRepeat == 0) block.burstRepeat = 1;
    return CKMDrvDevice::ApplySensorWorkMode(mode, flags);
}

bool CPCIDevice::CheckIoFeature(int kind, int number) {
    switch (kind) {
        case 0:
            if (number < 1 || number > 3) return InvalidValue(kInfoChannelNumber);
            return true;
        case 1:
            // Firmware is tested first, so below 1207 even an out-of-range number is reported as
            // obsolete firmware.
            if (!NeedsFirmware(1207, kCodeNotSupported, kInfoFirmwareObsolete)) return false;
            if (number < 1 || number > 3) return InvalidValue(kInfoChannelNumber);
            return true;
        case 2:
            // Only number 3 is restricted: it is refused when the input source is 1, and otherwise
            // it needs firmware 1207.
            if (number != 3) return true;
            if (block.inputSource == 1) return NotAvailable();
            return NeedsFirmware(1207, kCodeNotSupported, kInfoFirmwareObsolete);
        case 3:
            // Number 3 is refused as not available and 0 to 2 pass. Any other number is refused
            // with itself as info.
            if (number == 3) return SetError(kLevelIgnored, kCodeNotAvailable, kInfoInvalidInterfaceType);
            if (number < 0 || number > 3) return InvalidValue(number);
            return true;
        case 5: return NeedsFirmware(1203, kCodeNotSupported, kInfoFirmwareObsolete);
        default: return Unsupported();
    }
}

// Kinds 0 to 2 drop their firmware thresholds, kind 3 follows the PCI rule and kind 5 always
// passes.
bool CPCIEDevice::CheckIoFeature(int kind, int number) {
    switch (kind) {
        case 0:
        case 1:
            if (number < 1 || number > 3) return InvalidValue(kInfoChannelNumber);
            return true;
        case 2:
            if (number == 3 && block.inputSource == 1) return NotAvailable();
            return true;
        case 3: return CPCIDevice::CheckIoFeature(kind, number);
        case 5: return true;
        default: return Unsupported();
    }
}

bool CPCIDevice::IsDigInputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    if (!mask) return InvalidValue();
    *mask = block.inputSource == 1 ? 3 : 7;
    return true;
}

bool CPCIDevice::IsDigOutputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    if (!mask) return InvalidValue();
    // Example: firmware 1207 off the Ulvar line with input source 0 keeps 7, while firmware 1203
    // on the line ends at 1.
    uint8_t free = block.firmwareVersion < 1207 ? 3 : 7;
    // The shared two-way multiplexer takes output 2.
    if (OnUlvarLine()) free &= static_cast<uint8_t>(~2u);
    if (!CheckIoFeature(2, 3)) free &= static_cast<uint8_t>(~4u);
    *mask = free;
    return true;
}

bool CPCIEDevice::IsDigOutputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    if (!mask) return InvalidValue();
    // There is no firmware threshold here, and the Ulvar line clears bit 1, so 7 becomes 5.
    uint8_t free = OnUlvarLine() ? 5 : 7;
    if (!CheckIoFeature(2, 3)) free &= static_cast<uint8_t>(~4u);
    *mask = free;
    return true;
}

bool CPCIDevice::I2C_Probe(int address) {
    // A two-byte read in the probe mode; the request fields are cleared after it.
    uint8_t answer[2];
    // The bytes read are discarded; only whether the read succeeds answers the probe.
    return CKMDrvDevice::I2C_Read(address, kProbeMode, 0, 2, answer);
}

bool CPCIDevice::MatchesDeviceGuid(const win::GUID* guid) {
    // A null GUID on either side never matches; otherwise all bytes must equal the class GUID.
    const win::GUID* own = DeviceInterfaceClass(4);
    return guid && own && std::memcmp(guid, own, sizeof *own) == 0;
}

bool CPCIEDevice::MatchesDeviceGuid(const win::GUID* guid) {
    const win::GUID* own = DeviceInterfaceClass(11);
    return guid && own && std::memcmp(guid, own, sizeof *own) == 0;
}

bool CPCIDevice::AroundIoControl(uint32_t, bool) { return true; }

bool CPCIDevice::FindAndOpenDevice(int interfaceId) {
    // Cleared so that a failed open which sets no error records info 0 rather than an older error.
    win::SetLastError(0);
    // Ids count from 1 and device indices from 0, so id 2 opens the second present board of class
    // ClassCode(), which is 11 on PCI Express.
    driverHandle = OpenDeviceInterface(ClassCode(), interfaceId - 1, nullptr, 0,
                                       static_cast<int>(win::FILE_FLAG_OVERLAPPED));
    if (HandleValid()) return true;
    return SetError(kLevelDevice, kCodeNoDevice, systemErrorInfo(win::GetLastError()));
}

bool CPCIDevice::EnableRemovalNotification(int openFlags) {
    // Without flag bit 2 no request is sent and the open succeeds.
    if (!(openFlags & kOpenRequestFlag)) return true;
    if (IoControl(QDRV_OPEN_REQUEST)) return true;
    // The board is let go unless the caller keeps the device; the request's
    // error is what the caller learns.
    if (!(openFlags & kOpenKeepFailedDevice)) {
        // The record is kept across Close and written back, so whatever Close leaves in it is
        // replaced by the request's failure.
        const DeviceErrorRecord refused = *GetErrorRecord();
        Close();
        *GetErrorRecord() = refused;
    }
    return false;
}

// --- Channel requests ---------------------------------------------------------

bool CPCIDevice::AllocateChannelRequest(int index) {
    // Only the low byte counts, so 0x105 selects request 5.
    const int i = index & 0xFF;
    if (i >= kMaxChannelRequests) return SetError(kLevelIgnored, kCodeMemory, kInfoInvalidIndex);
    QuorrelChannelRequest& request = channelRequests[i];
    // kNoAllocation and null both mean there is nothing to free. Clearing requestBuffer keeps a
    // failed allocation below from leaving a pointer to freed memory.
    if (request.allocation != kNoAllocation && request.allocation) {
        win::HeapFree(LibraryHeap(), 0, request.allocation);
        request.allocation = kNoAllocation;
        request.requestBuffer = nullptr;
    }
    void* buffer = win::HeapAlloc(LibraryHeap(), win::HEAP_ZERO_MEMORY, kChannelRequestBytes);
    if (!buffer) return SetError(kLevelDevice, kCodeNoDevice, systemErrorInfo(win::GetLastError()));
    request.allocation = buffer;
    request.requestBuffer = static_cast<uint8_t*>(buffer);
    std::memset(buffer, 0, kChannelRequestBytes);
    const uint32_t unset = 0xFFFFFFFFu;
    // Bytes 4 to 7 of the zeroed buffer start as 0xFFFFFFFF.
    std::memcpy(request.requestBuffer + 4, &unset, sizeof unset);
    return true;
}

bool CPCIDevice::ConfigureChannelInterrupts(int count) {
    // Only the low byte counts, so 256 asks for 0 requests.
    const int wanted = count & 0xFF;
    if (wanted > kMaxChannelRequests) return InvalidValue(kInfoTooManyRequests);
    if (wanted != channelRequestCount) {
        // Buffers above a smaller count stay for a later larger one.
        for (int i = 0; i < wanted; ++i) {
            if (channelRequests[i].requestBuffer) continue;
            if (!AllocateChannelRequest(i)) {
                // On failure the count covers only the requests below i, and the worker is not
                // asked to rebuild.
                channelRequestCount = static_cast<uint8_t>(i);
                return false;
            }
        }
        channelRequestCount = static_cast<uint8_t>(wanted);
    }
    // The worker cancels its requests, rebuilds its channel events and issues
    // the requests again. A worker that has ended answers nothing.
    win::SetEvent(reconfigureEvent);
    // Reached even when the count is unchanged. The wait has no timeout, but it also ends when the
    // worker's thread-ended event is set.
    const win::HANDLE answers[] = {reconfigureDoneEvent, ThreadEndedEvent()};
    const uint32_t result = win::WaitForMultipleObjects(2, answers, false, win::INFINITE);
    if (result == win::WAIT_OBJECT_0) {
        // Reset so that the next reconfiguration waits for a fresh answer.
        win::ResetEvent(reconfigureDoneEvent);
        return true;
    }
    // An ended worker gives no info; any other result, such as WAIT_FAILED, carries the system
    // error.
    if (result == win::WAIT_OBJECT_0 + 1) return SetError(kLevelNotDone, kCodeAcqThread, 0);
    return SetError(kLevelNotDone, kCodeAcqThread, systemErrorInfo(win::GetLastError()));
}

bool CPCIDevice::ArmChannelInterrupt(int channel) {
    if (channel < 0 || channel >= kMaxChannelRequests) return false;
    QuorrelChannelRequest& request = channelRequests[channel];
    // The overlapped structure is cleared and tied to the channel's event before each issue. The
    // result fields are zeroed so a failed issue shows no earlier result.
    std::memset(&request.overlapped, 0, sizeof request.overlapped);
    request.overlapped.hEvent = channelEvents[channel];
    request.pending = 0;
    request.lastResult = 0;
    request.lastError = 0;
    request.bytesTransferred = 0;
    if (request.requestBuffer) {
        win::DWORD returned = 0;
        // One buffer serves as both input and output.
        const win::BOOL issued =
            win::DeviceIoControl(driverHandle, QDRV_CHANNEL_REQUEST, request.requestBuffer, kChannelRequestBytes,
                                 request.requestBuffer, kChannelRequestBytes, &returned, &request.overlapped);
        request.lastResult = issued;
        // Immediate success counts like ERROR_IO_PENDING, because on this overlapped handle the
        // channel event is set when the request completes either way.
        if (issued || win::GetLastError() == win::ERROR_IO_PENDING) {
            request.pending = 1;
            return true;
        }
        request.lastError = win::GetLastError();
    }
    // Nothing runs on the event now: the worker waits for it no longer until
    // the next rebuild, instead of finding it set again at once.
    win::ResetEvent(channelEvents[channel]);
    // Without a buffer lastError stays 0, so the info is kInfoSystemError itself.
    return SetError(kLevelNotDone, kCodeRequestEvents, kInfoSystemError + static_cast<int32_t>(request.lastError));
}

bool CPCIDevice::OnChannelInterrupt(int channel) {
    if (channel < 0 || channel >= channelRequestCount) return false;
    QuorrelChannelRequest& request = channelRequests[channel];
    win::DWORD transferred = 0;
    // With wait false the call never blocks. A request that is not yet finished, was cancelled or
    // failed is recorded as a device I/O error.
    const win::BOOL done = win::GetOverlappedResult(driverHandle, &request.overlapped, &transferred, false);
    request.lastResult = done;
    request.pending = 0;
    request.bytesTransferred = transferred;
    if (!done) {
        request.lastError = win::GetLastError();
        return SetError(kLevelDevice, kCodeDeviceIo, systemErrorInfo(request.lastError));
    }
    if (statusCallback && request.requestBuffer) {
        // The callback gets the words, not the buffer the driver writes into.
        int32_t first, second;
        std::memcpy(&first, request.requestBuffer + 8, sizeof first);
        std::memcpy(&second, request.requestBuffer + 12, sizeof second);
        statusCallback(statusUserValue, first, second, static_cast<int32_t>(request.lastError));
    }
    // The request is not reissued here; ArmChannelInterrupt must run again for the channel.
    return true;
}
