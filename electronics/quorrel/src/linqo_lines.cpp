// The Ethernet box device's digital lines, I2C transfers, pixel ranges,
// linearization coefficients and the unit commands.
#include <cstring>

#include "error_codes.h"
#include "linqo_device.h"
#include "raw_data.h"

using namespace quorrel;

namespace {

// The box has three digital lines in each direction, so every line mask in this file is cut to its
// low three bits (7).
constexpr int kDigitalLines = 3;
constexpr uint8_t kProbeMode = 0x42;
constexpr uint16_t kNoPixel = 0xFFFF;
// SizeI2CBuffer keeps the current buffer while it holds at most this many bytes more than asked
// for.
constexpr int kTransferSlack = 256;
constexpr int32_t kCodeTransferBuffer = 206;  // "NOT ABLE TO RELOCK MEMORY"
// Highest position ParaSetKrestaTriggerPositions accepts for each of its three values.
constexpr int kMaxUnitTriggerPosition = 8195;
// Cap on the entries of one coefficient setup; channels beyond the eighth get no coefficients.
constexpr int kCoefficientEntries = 8;

// Sensor work modes in which the box streams and takes no I2C transfer.
bool needsWorkMode3ForI2C(int mode) {
    // Compared with the value of parameter 21; for example 49 or 0xFF20 need the switch to work
    // mode 3, while 5 does not.
    return mode == 6 || mode == 7 || (mode >= 48 && mode <= 51) || mode == 0xFF20 || mode == 0xFF21;
}

// Caller's pixel-range record, copied bytewise from ParaSetROISettings' argument; each range is
// inclusive and 0xFFFF in both bounds of the second means no second range.
struct RegionRecord {
    uint32_t size;
    uint32_t reserved;
    uint16_t first1, last1, first2, last2;
};
// The size field is checked against sizeof, so the layout must stay 16 bytes with no padding.
static_assert(sizeof(RegionRecord) == 16);

}  // namespace

// The whole inputMode record goes out each time, so the latch mask and the input source set by
// earlier calls are resent together.
bool CLinqo::SendInputMode() {
    if (!HasBox()) return false;
    if (!box->SetInputMode(&inputMode)) return Refused();
    // A warning (1) or a retry request (2) counts as failure here, just like an error.
    return WaitBoxCompletion(true) == 0;
}

// --- Digital lines ------------------------------------------------------------

bool CLinqo::IOSetDigOutput(int output, bool level) {
    // Outputs are numbered 1 to 3; output n is bit n-1.
    if (output < 1 || output > kDigitalLines)
        return SetError(kLevelIgnored, kCodeNotAvailable, kInfoMuxChannelOutOfRange);
    if (!HasBox()) return false;
    const uint16_t bit = static_cast<uint16_t>(1u << (output - 1));
    // outputs keeps the levels of all three lines, so the box gets the full word, with only this
    // line's bit in the mask.
    outputs = static_cast<uint16_t>(level ? outputs | bit : outputs & ~bit);
    if (!box->SetDigitalOutputs(bit, outputs)) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    // The base class sees the change only after the box finished it without warning or error.
    return CNorvikDevice::IOSetDigOutput(output, level);
}

bool CLinqo::IOSetDigOutputs(int levels, int mask) {
    // Only levels above 7 are refused; negative levels pass and are cut to their low three bits
    // below.
    if (levels > 7) return SetError(kLevelIgnored, kCodeNotAvailable, kInfoMuxChannelOutOfRange);
    if (!HasBox()) return false;
    // Outputs outside the mask are stored as off.
    outputs = static_cast<uint16_t>(levels & mask & 7);
    if (!box->SetDigitalOutputs(static_cast<uint16_t>(mask & 7), outputs)) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    // Only shutter outputs inside the mask update shutterOpen; the base class's IOSetDigOutputs is
    // not called on this path.
    for (int n = 1; n <= kDigitalLines; ++n) {
        if (!(mask & (1 << (n - 1))) || !IsShutterOutput(n)) continue;
        // A high level opens the shutter when shutterPolarity is nonzero, a low level when it is
        // zero.
        shutterOpen = (levels >> (n - 1)) & 1 ? shutterPolarity != 0 : shutterPolarity == 0;
    }
    return true;
}

bool CLinqo::IOGetDigInput(int input, uint8_t* out) {
    if (input < 1 || input > kDigitalLines)
        return SetError(kLevelIgnored, kCodeNotAvailable, kInfoMuxChannelOutOfRange);
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!HasBox()) return false;
    const uint16_t bit = static_cast<uint16_t>(1u << (input - 1));
    // The box is asked for this line only, and its answer is fetched after the request completes.
    if (!box->RequestDigitalInputs(bit)) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    // The input word is kept in inputs for later calls.
    if (!box->GetDigitalInputs(&inputs, nullptr)) return Refused();
    *out = (inputs & bit) != 0;
    return true;
}

bool CLinqo::IOGetDigInputs(int* out, int mask) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!HasBox()) return false;
    if (!box->RequestDigitalInputs(static_cast<uint16_t>(mask & 7))) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    if (!box->GetDigitalInputs(&inputs, nullptr)) return Refused();
    *out = inputs & 7;
    return true;
}

// The second argument is ignored; input is a mask of latched lines from 0 to 7, stored in both
// latchInput and the input-mode record.
bool CLinqo::ParaSetInputLatchMode(int input, int) {
    if (input < 0 || input > 7) return SetError(kLevelIgnored, kCodeNotAvailable, kInfoMuxChannelOutOfRange);
    latchInput = static_cast<uint32_t>(input & 7);
    inputMode.latchMask = static_cast<uint16_t>(input & 7);
    return SendInputMode();
}

// Only sources 0 and 1 exist; the new value is written into inputMode before the send.
bool CLinqo::ParaSetInputSource(int source) {
    if (source < 0 || source > 1) return NotAvailable();
    inputMode.inputSource = static_cast<uint8_t>(source);
    return SendInputMode();
}

// Answers from inputMode alone, without a request to the box.
bool CLinqo::ParaGetInputSource(int* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *out = inputMode.inputSource;
    return true;
}

// All three inputs are always reported once the device is initialized.
bool CLinqo::IsDigInputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    if (!mask) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    *mask = 7;
    return true;
}

bool CLinqo::IsDigOutputAvailable(uint8_t* mask) {
    if (!IsInitialized()) return SetError(kLevelIgnored, kCodeNotInitialized, 0);
    if (!mask) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    // With the work-mode output, output 3 (bit value 4) is withheld; with the multiplexer line as
    // well, 3 & ~2 leaves only output 1.
    uint8_t free = workModeOutput ? 3 : 7;
    // The shared two-way multiplexer takes output 2.
    if (OnUlvarLine()) free &= static_cast<uint8_t>(~2u);
    *mask = free;
    return true;
}

// --- I2C ----------------------------------------------------------------------

bool CLinqo::SizeI2CBuffer(int bytes) {
    // The upper bound follows from the 16-bit capacity field of the I2C request.
    if (bytes < 0 || bytes > 0xFFFF) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    const size_t wanted = static_cast<size_t>(bytes);
    // For example, a 1000-byte buffer is kept for 800 bytes (200 spare) but reallocated for 700
    // (300 spare); reallocation zero-fills it.
    if (i2cBuffer.size() < wanted || i2cBuffer.size() > wanted + kTransferSlack) {
        try {
            i2cBuffer.assign(wanted, 0);
        } catch (const std::bad_alloc&) {
            // After a failed allocation the request must not keep pointing at storage the vector
            // no longer holds.
            i2cBuffer.clear();
            i2c.data = nullptr;
            i2c.capacity = 0;
            return SetError(kLevelMemory, kCodeTransferBuffer, 0);
        }
    }
    // Refreshed on every call, since assign may have moved the storage.
    i2c.data = i2cBuffer.empty() ? nullptr : i2cBuffer.data();
    i2c.capacity = static_cast<uint16_t>(i2cBuffer.size());
    return true;
}

bool CLinqo::ResizeTransferBuffer(int bytes, bool flag) {
    // Without the flag nothing is resized and the call succeeds.
    if (!flag) return true;
    return SizeI2CBuffer(bytes);
}

// Needs the request fields already set by the caller; a write's data must already be in i2cBuffer,
// to which i2c.data points.
bool CLinqo::RunI2CTransfer(bool read, uint8_t* out, int length) {
    if (!box->RequestI2CTransfer(&i2c)) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    if (!read) return true;
    // Sized before GetI2CData so that i2c.data points at room for at least length bytes.
    if (!SizeI2CBuffer(length)) return false;
    if (!box->GetI2CData(&i2c, false)) return Refused();
    if (length > 0) std::memcpy(out, i2cBuffer.data(), static_cast<size_t>(length));
    return true;
}

bool CLinqo::I2CTransferInWorkMode3(bool read, uint8_t* out, int length) {
    if (!HasBox()) return false;
    int saved = 0;
    // Parameter 21 holds the sensor work mode; if the query fails, saved stays 0, which needs no
    // switch, and the transfer runs directly.
    GetParameterInt(21, &saved, 0);
    if (!needsWorkMode3ForI2C(saved)) return RunI2CTransfer(read, out, length);
    if (!SetParameterInt(21, 3, 0) || !WriteParameters(false)) return false;
    const bool done = RunI2CTransfer(read, out, length);
    // The box goes back to its work mode whatever the transfer gave; a failed
    // transfer keeps its own error.
    const DeviceErrorRecord transferError = *GetErrorRecord();
    const bool restored = SetParameterInt(21, saved, 0) && WriteParameters(false);
    if (!done) {
        *GetErrorRecord() = transferError;
        return false;
    }
    // A successful transfer still fails if the work mode could not be restored.
    return restored;
}

bool CLinqo::I2C_Read(int address, int mode, int offset, int length, uint8_t* out) {
    // The interface board's image moves whole.
    if (address == 0xA2 && length < 256) return Unsupported();
    if (length < 0 || length > 0xFFFF || !out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    i2c.transferMode = static_cast<uint8_t>(mode);
    i2c.deviceAddress = static_cast<uint8_t>(address);
    i2c.offset = static_cast<uint16_t>(offset);
    // Lengths were checked to fit 16 bits, so the casts keep them exactly.
    i2c.length = static_cast<uint16_t>(length);
    return I2CTransferInWorkMode3(true, out, length);
}

bool CLinqo::I2C_Write(int address, int mode, int offset, int length, const uint8_t* data) {
    if (address == 0xA2 && length < 256) return Unsupported();
    if (length < 0 || length > 0xFFFF || (length > 0 && !data)) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    i2c.transferMode = static_cast<uint8_t>(mode);
    i2c.deviceAddress = static_cast<uint8_t>(address);
    i2c.offset = static_cast<uint16_t>(offset);
    i2c.length = static_cast<uint16_t>(length);
    // A write carries its data in i2cBuffer, sized and filled before the request is queued.
    if (!SizeI2CBuffer(length)) return false;
    if (length > 0) std::memcpy(i2cBuffer.data(), data, static_cast<size_t>(length));
    return I2CTransferInWorkMode3(false, nullptr, 0);
}

bool CLinqo::I2C_Probe(int address) {
    // A probe moves no data: offset and length are zero and no buffer is copied.
    i2c.transferMode = kProbeMode;
    i2c.deviceAddress = static_cast<uint8_t>(address);
    i2c.offset = 0;
    i2c.length = 0;
    return I2CTransferInWorkMode3(false, nullptr, 0);
}

// --- Pixel ranges, linearization ------------------------------------------------

bool CLinqo::ParaSetROISettings(const void* roi) {
    if (!roi) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    RegionRecord r;
    // The caller's pointer must give at least 16 bytes; they are copied whole before any field is
    // checked.
    std::memcpy(&r, roi, sizeof r);
    if (r.size != sizeof r || r.reserved != 0) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidParameterSize);
    if (!recordStream) return Unsupported();
    uint16_t* bounds = config.pixelBounds;
    // Bounds are cleared first, so a rejected record leaves config with no pixel ranges at all.
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = kNoPixel;
    const int pixels = configuration.pixelCount[0];
    // For example with 2048 pixels, range 10 to 100 is accepted, while 100 to 10 or an end at 2048
    // is refused.
    if (!(r.last1 < pixels && r.first1 <= r.last1)) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidIndex);
    bounds[0] = r.first1;
    bounds[1] = r.last1;
    if (r.first2 == kNoPixel && r.last2 == kNoPixel) return true;
    // The one case where the second range does not lie after the first: 0 to P-1 followed by P-1
    // to P-1; with 2048 pixels that is {0, 2047, 2047, 2047}.
    const bool lastPixelOnly = r.first1 == 0 && r.last2 == pixels - 1 && r.last1 == r.first2 && r.first2 == r.last2;
    // Otherwise the second range must be ordered, lie inside the sensor and start after the first
    // range ends.
    if (!lastPixelOnly && !(r.last2 < pixels && r.first2 <= r.last2 && r.first2 > r.last1))
        return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidIndex);
    bounds[2] = r.first2;
    bounds[3] = r.last2;
    return true;
}

bool CLinqo::ApplyLinearization(bool on) {
    // Without the record stream the box gets no coefficients and the call succeeds.
    if (!recordStream) return true;
    if (!HasBox()) return false;
    // Switching off only clears processing flag 2; a refused flag is reported through
    // NotAvailable.
    if (!on) return box->SetProcessingFlag(2, false) || NotAvailable();
    LinqoCoefficientSetup setup{};
    setup.size = sizeof setup;
    const int channels = muxControl.configured ? muxControl.channelCount : 0;
    // The channel count is clamped to 0..8; for example 12 configured channels send 8 entries, and
    // an unconfigured multiplexer sends none.
    setup.entryCount = static_cast<uint16_t>(channels < 0 ? 0 : channels > kCoefficientEntries ? kCoefficientEntries : channels);
    for (int k = 0; k < setup.entryCount; ++k) {
        // u16 channel (1-based), u32 1, u16 0xFFFF, then c0-c3.
        uint8_t* entry = reinterpret_cast<uint8_t*>(&setup.entries[k]);
        const uint16_t channel = static_cast<uint16_t>(k + 1);
        const uint32_t one = 1;
        std::memcpy(entry, &channel, 2);
        std::memcpy(entry + 2, &one, 4);
        std::memcpy(entry + 6, &kNoPixel, 2);
        float c[4] = {};
        // A channel without a mapped record or without linearization sends zero coefficients.
        if (const QuorrelRawData* record = mappedRecords[k]; record && record->linearization)
            record->linearization->FirstCoefficients(c);
        std::memcpy(entry + 8, c, sizeof c);
    }
    if (!box->SendCoefficientSetup(&setup)) return NotAvailable();
    if (WaitBoxCompletion(true) != 0) return false;
    // Processing flag 2 is set only after the box has taken the coefficients without warning or
    // error.
    return box->SetProcessingFlag(2, true) || NotAvailable();
}

// --- Unit commands ----------------------------------------------------------------

bool CLinqo::ParaSetKrestaTriggerPositions(int first, int second, int third) {
    for (const int p : {first, second, third})
        if (p < 0 || p > kMaxUnitTriggerPosition) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoNotSupported);
    // The three positions must rise strictly, for example 10, 20, 30.
    if (!(first < second && second < third)) return SetError(kLevelIgnored, kCodeInvalidParameter, kInfoInvalidUse);
    if (!HasBox()) return false;
    LinqoUnitTriggerPositions positions{8, {static_cast<uint16_t>(first), static_cast<uint16_t>(second),
                                            static_cast<uint16_t>(third)}};
    if (!box->SetUnitTriggerPositions(&positions)) return Refused();
    return WaitBoxCompletion(true) == 0;
}

// The caller's buffer must hold at least 40 bytes: a double at 8, five 32-bit words at 16 to 35
// and zero at 36; bytes 0 to 7 are left untouched.
bool CLinqo::ParaGetKrestaUnitStatus(void* out) {
    if (!out) return SetError(kLevelIgnored, kCodeInvalidParameter, 0);
    if (!HasBox()) return false;
    if (!box->RequestUnitStatus()) return Refused();
    if (WaitBoxCompletion(true) != 0) return false;
    LinqoUnitStatus status{};
    status.size = sizeof status;
    // A failed fetch after a completed request is reported as a device I/O error, not as a
    // refusal.
    if (!box->GetUnitStatus(&status)) return SetError(kLevelDevice, kCodeDeviceIo, 0);
    uint8_t* target = static_cast<uint8_t*>(out);
    const double value = status.value;
    std::memcpy(target + 8, &value, sizeof value);
    for (int k = 0; k < 5; ++k) {
        const int32_t word = status.words[k];
        std::memcpy(target + 16 + 4 * k, &word, sizeof word);
    }
    const int32_t zero = 0;
    std::memcpy(target + 36, &zero, sizeof zero);
    return true;
}
