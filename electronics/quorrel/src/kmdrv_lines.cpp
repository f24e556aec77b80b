// The kernel-mode driver device's digital lines, I2C transfers and
// temperature sensors. The request fields of these operations are cleared
// after every request, whether it succeeded or not.
#include <algorithm>
#include <cstring>

#include "error_codes.h"
#include "kmdrv_device.h"

using namespace quorrel;

namespace {

constexpr int32_t kInfoChannelNumber = 827;  // "INVALID CHANNEL NUMBER"
// Outputs and inputs are numbered 1 to 3, and bit n-1 of a select or level mask stands for number
// n.
constexpr int kOutputs = 3;
// The low three bits of outputWord select which outputs a request changes, and the levels sit from
// bit 16 up, so output 1's level is bit 16.
constexpr uint32_t kOutputSelectBits = 7;
// This selects all three inputs in inputSelect and masks the three levels that come back in
// inputLevels.
constexpr uint16_t kAllInputs = 7;
// Longest count the 8-bit count field of a write carries.
constexpr int kMaxWriteCount = 255;

// Image modes move exactly kI2CImageBytes through the tail, and every other mode uses the short
// i2cData field.
bool isImageMode(int mode) { return mode == kI2CReadImage || mode == kI2CWriteImage; }

// The 32-bit word at offset 40: inputSelect and inputLevels.
void setInputWord(QuorrelDriverBlock& block, uint32_t word) {
    // The low half goes to inputSelect and the high half to inputLevels, so setInputWord(block, 0)
    // clears both after a request.
    block.inputSelect = static_cast<uint16_t>(word);
    block.inputLevels = static_cast<uint16_t>(word >> 16);
}

}  // namespace

// Both setters below call this only after the driver accepted the request, so the common state
// follows what was actually sent.
void CKMDrvDevice::FollowShutterOutput(int output, bool level) {
    // The common part keeps the shutter state when the output is the shutter's.
    CNorvikDevice::IOSetDigOutput(output, level);
}

// levels holds one bit per output, and mask picks which outputs take their bit; for example,
// levels 5 with mask 1 sets output 1 high and leaves outputs 2 and 3 unselected.
bool CKMDrvDevice::IOSetDigOutputs(int levels, int mask) {
    if (levels < 0 || levels > 7) return InvalidValue(kInfoChannelNumber);
    if ((levels & 4) && !CheckIoFeature(2, 3)) return false;
    // For example, levels 5 and mask 1 give 0x00050001, with the levels in bits 16-18 and the
    // selection in bits 0-2.
    block.outputWord = static_cast<uint32_t>(levels) << 16 | (static_cast<uint32_t>(mask) & kOutputSelectBits);
    const bool done = IoControl(QDRV_SET_OUTPUTS);
    // The select bits are cleared whether or not the request went through, so a later request
    // changes no output it does not select itself, while the level bits keep the last state.
    block.outputWord &= ~kOutputSelectBits;
    if (!done) return false;
    // Only the outputs in mask are passed on, each with its own bit of levels.
    for (int n = 1; n <= kOutputs; ++n)
        if (mask & (1 << (n - 1))) FollowShutterOutput(n, (levels & (1 << (n - 1))) != 0);
    return true;
}

bool CKMDrvDevice::IOSetDigOutput(int output, bool level) {
    if (!CheckIoFeature(2, output)) return false;
    if (output < 1 || output > kOutputs) return InvalidValue(kInfoChannelNumber);
    // For output 2 the select bit is 0x2 and the level bit is 1 << 17.
    const uint32_t select = 1u << (output - 1);
    const uint32_t levelBit = 1u << (output + 15);
    // Only this output's select bit is set, so the level bits of the other outputs travel along
    // unselected.
    block.outputWord |= select;
    if (level)
        block.outputWord |= levelBit;
    else
        block.outputWord &= ~levelBit;
    const bool done = IoControl(QDRV_SET_OUTPUTS);
    // The selection is cleared even on failure, but the level bit stays as written.
    block.outputWord &= ~select;
    if (done) FollowShutterOutput(output, level);
    return done;
}

bool CKMDrvDevice::ParaSetInputLatchMode(int latch, int restore) {
    if (!CheckIoFeature(1, latch)) return false;
    // A restoring call replays the word stored by the last non-restoring call instead of building
    // one from latch.
    uint32_t word = savedLatchWord;
    if (!restore) {
        // The latch mode goes in bits 8-10 with all three inputs selected, so latch 2 gives
        // 0x0207.
        word = (static_cast<uint32_t>(latch) & 7) << 8 | kAllInputs;
        savedLatchWord = word;
    }
    // The word is in the block only for this request, and both halves are zeroed afterwards,
    // success or not.
    setInputWord(block, word);
    const bool done = IoControl(QDRV_SET_LATCH_MODE);
    setInputWord(block, 0);
    return done;
}

bool CKMDrvDevice::ParaSetInputSource(int source) {
    if (!CheckIoFeature(3, source)) return false;
    // Under a parameter lock IoControl sends nothing and reports success, so the value stays in
    // the block until the lock is released.
    block.inputSource = static_cast<uint16_t>(source);
    return IoControl(QDRV_WRITE_PARAMETERS);
}

// This returns the value last stored in the block and makes no driver request.
bool CKMDrvDevice::ParaGetInputSource(int* out) {
    if (!out) return InvalidValue();
    *out = block.inputSource;
    return true;
}

bool CKMDrvDevice::IOGetDigInputs(int* out, int) {
    if (!out) return InvalidValue();
    block.inputSelect = kAllInputs;
    // A failed request leaves the selection standing.
    if (!IoControl(QDRV_GET_INPUTS)) return false;
    *out = block.inputLevels & kAllInputs;
    setInputWord(block, 0);
    return true;
}

bool CKMDrvDevice::IOGetDigInput(int input, uint8_t* out) {
    if (!out) return InvalidValue();
    if (!CheckIoFeature(0, input)) return false;
    // Inputs share the 1 to 3 range of the outputs.
    if (input < 1 || input > kOutputs) return InvalidValue(kInfoChannelNumber);
    const uint16_t bit = static_cast<uint16_t>(1u << (input - 1));
    block.inputSelect |= bit;
    const bool done = IoControl(QDRV_GET_INPUTS);
    // Only this input's bit is cleared, and the level is read at the same bit of inputLevels, so
    // input 3 reads bit 0x4.
    block.inputSelect &= static_cast<uint16_t>(~bit);
    if (!done) return false;
    *out = (block.inputLevels & bit) ? 1 : 0;
    return true;
}

// --- I2C --------------------------------------------------------------------

void CKMDrvDevice::ClearI2CFields() {
    // This runs after every transfer and after a failed preparation, so no address, mode, offset
    // or count carries over into an unrelated request.
    block.i2cAddress = block.i2cMode = block.i2cOffset = block.i2cCount = 0;
    block.offset16 = block.count16 = 0;
}

bool CKMDrvDevice::PrepareI2C(int address, int mode, int offset, int count, bool write) {
    // A short transfer carries its bytes in the 8-byte i2cData, an image all of
    // its 256 bytes in the tail; anything else would be copied past either.
    if (isImageMode(mode) ? count != kI2CImageBytes : (count < 0 || count > kI2CShortBytes)) return InvalidValue();
    // The count field of a write carries at most 255, while the full count is still copied into
    // the buffer by I2C_Write.
    const int carried = write ? std::min(count, kMaxWriteCount) : count;
    block.i2cAddress = static_cast<uint8_t>(address);
    block.i2cMode = static_cast<uint8_t>(mode);
    // In 16-bit offset mode the 8-bit fields are set to 0xFF and the real offset and count go to
    // the 16-bit fields; the other modes zero the 16-bit fields.
    if (mode == kI2CReadAtOffset16) {
        block.i2cOffset = block.i2cCount = 0xFF;
        block.offset16 = static_cast<uint16_t>(offset);
        block.count16 = static_cast<uint16_t>(carried);
    } else {
        block.i2cOffset = static_cast<uint8_t>(offset);
        block.i2cCount = static_cast<uint8_t>(carried);
        block.offset16 = block.count16 = 0;
    }
    // The tail is sized in 16-bit words, so a 3-byte transfer asks for 1 word; the resize also
    // zeroes the tail, so a read never returns bytes left by an earlier request.
    if (ResizeTransferBuffer(count / 2, false)) return true;
    // When the resize fails, the fields that were just set are cleared before returning.
    ClearI2CFields();
    return false;
}

bool CKMDrvDevice::I2C_Read(int address, int mode, int offset, int count, uint8_t* out) {
    if (!out) return InvalidValue();
    if (!PrepareI2C(address, mode, offset, count, false)) return false;
    const bool done = IoControl(QDRV_I2C_TRANSFER);
    // The fields are cleared before the result is judged, so they are clear on every path after
    // the request.
    ClearI2CFields();
    if (!done) return false;
    // count was already checked in PrepareI2C against whichever of the two sources is read here.
    std::memcpy(out, isImageMode(mode) ? Tail() : block.i2cData, static_cast<size_t>(count));
    return true;
}

bool CKMDrvDevice::I2C_Write(int address, int mode, int offset, int count, const uint8_t* data) {
    // Null data is let through only with count 0 or below, and PrepareI2C then rejects a negative
    // count.
    if (!data && count > 0) return InvalidValue();
    if (!PrepareI2C(address, mode, offset, count, true)) return false;
    // The data is copied only after PrepareI2C, because the resize there zeroes the tail;
    // IssueBlockRequest then leaves the tail bytes of an image write in place.
    if (count > 0) std::memcpy(isImageMode(mode) ? Tail() : block.i2cData, data, static_cast<size_t>(count));
    const bool done = IoControl(QDRV_I2C_TRANSFER);
    ClearI2CFields();
    return done;
}

// --- Temperatures -----------------------------------------------------------

bool CKMDrvDevice::I2C_GetTemperature(QuorrelI2CTemperatures* record, int index, int reserved) {
    if (!record || reserved != 0) return InvalidValue();
    if (!CheckIoFeature(4, index)) return false;
    // The caller's record states its own size, which must equal the struct's size here.
    if (record->size != static_cast<int32_t>(sizeof(QuorrelI2CTemperatures))) return InvalidValue(kInfoInvalidParameterSize);
    // A single sensor is read by its known address when index is non-negative and the sensor list
    // has been filled; a negative knownSensorCount means no full read has filled it yet, so every
    // sensor is read into the tail instead.
    const bool one = index >= 0 && knownSensorCount >= 0;
    if (one) {
        if (index >= knownSensorCount) return InvalidValue(kInfoInvalidIndex);
        block.i2cAddress = static_cast<uint8_t>(knownSensorAddresses[index]);
    } else {
        block.i2cAddress = 0;
        // The count, eight addresses and eight temperatures.
        if (!ResizeTransferBuffer(1 + 2 * kTemperatureSensors, false)) return false;
    }
    // The address is kept here because the block field is cleared below, before the record is
    // filled.
    const uint8_t address = block.i2cAddress;
    const bool done = IoControl(QDRV_READ_TEMPERATURES);
    block.i2cAddress = 0;
    if (!done) return false;

    if (one) {
        record->count = 1;
        // The single result lands at the slot of its index while count says 1, so index 3 fills
        // slot 3 only.
        record->sensorAddress[index] = address;
        // The value is in hundredths, so 2150 becomes 21.5.
        record->temperature[index] = static_cast<float>(block.temperature) / 100.0f;
        return true;
    }
    // The tail holds n, then n addresses, then n temperatures in hundredths;
    // n is the board's and is checked against the tail it had.
    const uint8_t* tail = Tail();
    uint16_t n = 0;
    std::memcpy(&n, tail, sizeof n);
    // An n of up to kTemperatureSensors fits the tail sized above, since 1 + 2k words are 2 + 4k
    // bytes; the 64-bit sum keeps a large n from wrapping past the check.
    if (2 + 4 * static_cast<uint64_t>(n) > tailLength) return SetError(kLevelDevice, kCodeDeviceIo, 0);
    // Only the first kTemperatureSensors sensors reach the record, but the temperature offset
    // below still uses the full n.
    const int reported = std::min<int>(n, kTemperatureSensors);
    record->count = static_cast<int16_t>(reported);
    for (int i = 0; i < reported; ++i) {
        int16_t sensor = 0, hundredths = 0;
        std::memcpy(&sensor, tail + 2 + 2 * i, sizeof sensor);
        // The temperatures start after all n addresses, so for n = 3 the temperature of sensor 1
        // is at byte 2 + 6 + 2 = 10.
        std::memcpy(&hundredths, tail + 2 + 2 * n + 2 * i, sizeof hundredths);
        record->sensorAddress[i] = sensor;
        record->temperature[i] = static_cast<float>(hundredths) / 100.0f;
    }
    // Only the first full read fills the known list, which later single reads index into.
    if (knownSensorCount < 0) {
        knownSensorCount = static_cast<int16_t>(reported);
        std::copy(record->sensorAddress, record->sensorAddress + reported, knownSensorAddresses);
    }
    return true;
}
