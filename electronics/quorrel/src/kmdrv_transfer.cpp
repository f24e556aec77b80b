// Block requests to the kernel-mode driver: the transfer buffer, sending one
// request and judging its completion.
#include <algorithm>
#include <cstring>

#include "application.h"
#include "error_codes.h"
#include "kmdrv_device.h"
#include "platform/kdriver/device_io.h"
#include "platform/win/events.h"
#include "platform/win/heap.h"

using namespace quorrel;

namespace {

constexpr int32_t kCodeRelockFailed = 206;  // "NOT ABLE TO RELOCK MEMORY"
constexpr size_t kTailWordsOffset = offsetof(QuorrelDriverBlock, tailWords);
constexpr size_t kScanDataOffset = offsetof(QuorrelDriverBlock, scanData);

int32_t systemErrorInfo(win::DWORD error) { return error ? kInfoSystemError + static_cast<int32_t>(error) : 0; }

// Beyond the integration, per scan: the readout and the transfer of its counts.
constexpr double kTransferPerScanMs = 50.0;
// Added to every acquisition's limit: the driver's own start and completion.
constexpr double kAcquisitionMarginMs = kdriver::kRequestTimeoutMs;

// Sensor work modes in which the electronics wait for an external trigger.
bool awaitsExternalTrigger(int mode) {
    return mode == 4 || mode == 5 || (mode >= 8 && mode <= 13) || (mode >= 48 && mode <= 51) || mode == 0xFF22 ||
           mode == 0xFF23 || mode == 0xFF28;
}

}  // namespace

bool CKMDrvDevice::AllocateTransferBuffer() {
    FreeTransferBuffers();
    tailLength = 0;
    void* buffer = win::HeapAlloc(LibraryHeap(), win::HEAP_ZERO_MEMORY, kDriverBlockSize);
    if (!buffer) return SetError(kLevelDevice, kCodeNoDevice, systemErrorInfo(win::GetLastError()));
    transferBuffer = static_cast<uint8_t*>(buffer);
    return true;
}

bool CKMDrvDevice::FreeTransferBuffers() {
    bool freed = true;
    if (transferBuffer) freed = win::HeapFree(LibraryHeap(), 0, transferBuffer) != 0;
    transferBuffer = nullptr;
    // Every buffer goes, also those kept above a count that was reduced.
    for (QuorrelChannelRequest& request : channelRequests) {
        if (request.allocation != kNoAllocation && request.allocation)
            freed = win::HeapFree(LibraryHeap(), 0, request.allocation) != 0 && freed;
        request.allocation = kNoAllocation;
        request.requestBuffer = nullptr;
    }
    channelRequestCount = 0;
    return freed;
}

bool CKMDrvDevice::ResizeTransferBuffer(int words, bool) {
    if (words < 0) return InvalidValue();
    // In 64 bits: twice a large count must not wrap into a small buffer.
    const uint64_t needed = 2ull * static_cast<uint64_t>(words);
    if (needed > kMaxTailBytes) return SetError(kLevelMemory, kCodeRelockFailed, 0);
    if (!transferBuffer) return SetError(kLevelMemory, kCodeRelockFailed, 0);
    const bool reuse = tailLength >= needed && tailLength - needed <= kTailSlack;
    if (!reuse) {
        const size_t size = kDriverBlockSize + needed;
        void* moved = win::HeapReAlloc(LibraryHeap(), win::HEAP_ZERO_MEMORY, transferBuffer, size);
        if (!moved) return SetError(kLevelMemory, kCodeRelockFailed, 0);
        transferBuffer = static_cast<uint8_t*>(moved);
        if (win::HeapSize(LibraryHeap(), 0, moved) != size) return SetError(kLevelMemory, kCodeRelockFailed, 0);
        tailLength = static_cast<uint32_t>(needed);
        block.tailWords = words ? static_cast<uint32_t>(words) : 1;
        std::memcpy(transferBuffer + kTailWordsOffset, &block.tailWords, sizeof block.tailWords);
    }
    std::memset(block.scanData, 0, sizeof block.scanData);
    std::memset(transferBuffer + kScanDataOffset, 0, sizeof block.scanData);
    std::memset(Tail(), 0, needed);
    return true;
}

bool CKMDrvDevice::IoControl(uint32_t code) {
    // ParaUnlock sends the parameters the lock held back.
    if (code == QDRV_WRITE_PARAMETERS && parametersLocked) return true;
    if (!transferBuffer) return SetError(kLevelDevice, kCodeDeviceIo, 0);
    AroundIoControl(code, false);
    block.driverError = 0;
    block.driverErrorInfo = 0;
    blockOverlapped.hEvent = code == QDRV_ACQUIRE ? transferEvent : nullptr;
    return IssueBlockRequest(code);
}

uint32_t CKMDrvDevice::AcquisitionTimeLimitMs() const {
    const double scans = double(std::max<uint16_t>(block.scanCount, 1)) * std::max<uint16_t>(block.burstRepeat, 1);
    double ms = scans * (std::max(integrationTime1, 0.0) + std::max(integrationTime2, 0.0) + kTransferPerScanMs) +
                kAcquisitionMarginMs;
    if (awaitsExternalTrigger(sensorWorkMode)) ms += block.triggerTimeout;
    // INFINITE stands for no limit at all.
    return ms >= double(win::INFINITE - 1) ? win::INFINITE - 1 : static_cast<uint32_t>(ms);
}

bool CKMDrvDevice::IssueBlockRequest(uint32_t code) {
    // An image or a device-id block to write lies in the tail already; its
    // first four bytes are the block's last four, so these are not copied over it.
    const bool imageWrite = (code == QDRV_I2C_TRANSFER && block.i2cMode == kI2CWriteImage) ||
                            (code == QDRV_DEVICE_ID_BLOCK && block.i2cMode == kI2CWriteDeviceIdBlock);
    std::memcpy(transferBuffer, &block, imageWrite ? kTailOffset : kDriverBlockSize);
    const win::DWORD length = static_cast<win::DWORD>(kDriverBlockSize + tailLength);
    win::DWORD returned = 0;
    const win::BOOL done =
        code == QDRV_ACQUIRE
            ? win::DeviceIoControlWithin(driverHandle, code, transferBuffer, length, transferBuffer, length, &returned,
                                         &blockOverlapped, AcquisitionTimeLimitMs())
            : win::DeviceIoControl(driverHandle, code, transferBuffer, length, transferBuffer, length, &returned,
                                   &blockOverlapped);
    // The worker completes a pending acquisition when the transfer event is set.
    if (!done && win::GetLastError() == win::ERROR_IO_PENDING && code == QDRV_ACQUIRE) return true;
    return FinishOverlappedRead(code);
}

bool CKMDrvDevice::FinishOverlappedRead(uint32_t code) {
    if (!transferBuffer) return SetError(kLevelDevice, kCodeDeviceIo, 0);
    const win::HANDLE handle = driverHandle;
    win::DWORD transferred = 0;
    bool got = win::GetOverlappedResult(handle, &blockOverlapped, &transferred, false) != 0;
    const win::DWORD error = got ? 0 : win::GetLastError();
    if (!got && error == win::ERROR_IO_INCOMPLETE && code != QDRV_ACQUIRE) {
        // A driver that pends a request out of turn would go on writing into
        // the transfer buffer, which the next resize may free: the request is
        // cancelled and its end awaited before it is reported.
        win::CancelIoEx(handle, &blockOverlapped);
        win::GetOverlappedResult(handle, &blockOverlapped, &transferred, true);
        got = false;
    }
    // An answer shorter than the request's room would leave the rest of the
    // buffer as it was sent: the block stays as it is, and no counts are read.
    const bool shortAnswer = got && transferred < kDriverBlockSize + tailLength;
    if (!shortAnswer) std::memcpy(&block, transferBuffer, kDriverBlockSize);
    block.flags &= ~kFlagReinitialise;
    AroundIoControl(code, true);
    if (!got) return SetError(kLevelDevice, kCodeDeviceIo, systemErrorInfo(error));
    if (shortAnswer) return SetError(kLevelDevice, kCodeDeviceIo, systemErrorInfo(win::ERROR_READ_FAULT));
    if (block.driverError) return SetError(kLevelHardware, block.driverError, block.driverErrorInfo);
    const DriverStatusVerdict verdict = JudgeDriverStatus(block.status, warningsEnabled);
    if (!verdict.ok) return SetError(verdict.level, block.status, 0);
    return true;
}
