/*
 * Drives an I2C controller at kAddress through CSpectraDevice one byte at a time: writing a select
 * byte and then reading one byte gives a register. ReadStatus unpacks the status registers into
 * bit fields. CheckStatus turns those fields into flags and a status code. Initialize must
 * succeed, which sets present, before SetSensorValues or SetCooling will work. SetSensorValues
 * must run before ApplyBinning. Each failure leaves a code in status.
 */
#include "dza_controller.h"

#include <iterator>

#include "interface_ops.h"
#include "spectra_device.h"

using namespace quorrel;

namespace {

constexpr uint8_t kSelectStatus = 0x9F;
constexpr uint8_t kSelectA = 0xAF;
constexpr uint8_t kSelectB = 0xBF;
constexpr uint8_t kSelectErrorHigh = 0xDF;
constexpr uint8_t kSelectErrorLow = 0xCF;
constexpr uint8_t kSelectVersionHigh = 0xEF;
constexpr uint8_t kSelectVersionLow = 0xFF;
constexpr uint8_t kStart = 0x30;
constexpr uint8_t kBinningBase = 0x10;
constexpr uint8_t kControlBase = 0x40;
constexpr uint8_t kControlKeptBits = 0x05;
constexpr uint8_t kCoolingOnBit = 0x02;
constexpr uint8_t kVersionWithWideFactors = 0x38;
// codeOf returns this for a value missing from its table. SendCode then writes nothing and fails.
constexpr int kNoCode = -1;
constexpr int kAllRowsCode = 7;

struct CodeOf {
    int value;
    uint8_t code;
};

// These tables map sensor values to command bytes, e.g. 256 physical rows gives 0x02 and 1044
// pixels gives 0x21.
constexpr CodeOf kPhysicalRowsCodes[] = {{64, 0x00}, {128, 0x01}, {256, 0x02}, {520, 0x03},
                                         {2, 0x04},  {4, 0x05},   {16, 0x06},  {32, 0x07}};
constexpr CodeOf kPixelCountCodes[] = {{532, 0x20}, {1044, 0x21}, {2, 0x22}, {16, 0x23}};
// Binning factors by code 0-6; the controller version decides the table.
constexpr int kFactorsOfVersion38[] = {1, 4, 8, 16, 32, 64, 128};
// Both tables hold seven factors, so BinningFactorCode can bound its loop by this table's size.
constexpr int kFactorsOfOthers[] = {1, 2, 4, 8, 16, 20, 24};

template <size_t N>
int codeOf(const CodeOf (&table)[N], int value) {
    for (const CodeOf& entry : table)
        if (entry.value == value) return entry.code;
    return kNoCode;
}

uint8_t bit(uint8_t byte, int n) { return static_cast<uint8_t>((byte >> n) & 1); }

}  // namespace

CDZAController::CDZAController(int interfaceId, CSpectraDevice& device) : interfaceId(interfaceId), device(device) {}

bool CDZAController::Write(uint8_t byte) {
    if (device.I2C_Write(kAddress, kI2CWriteByte, 0, 1, &byte)) return true;
    status = kWriteFailed;
    return false;
}

bool CDZAController::Read(uint8_t* byte) {
    if (device.I2C_Read(kAddress, kI2CReadByte, 0, 1, byte)) return true;
    status = kReadFailed;
    return false;
}

bool CDZAController::ReadRegister(uint8_t select, uint8_t* value) { return Write(select) && Read(value); }

bool CDZAController::ReadNibbles(uint8_t highSelect, uint8_t lowSelect, uint8_t* value) {
    uint8_t high = 0, low = 0;
    if (!ReadRegister(highSelect, &high) || !ReadRegister(lowSelect, &low)) return false;
    *value = static_cast<uint8_t>((high & 0x0F) << 4 | (low & 0x0F));
    return true;
}

// The reads run in order and stop at the first failure, so later fields keep their previous
// values.
bool CDZAController::ReadStatus() {
    uint8_t s = 0, a = 0, b = 0;
    if (!ReadRegister(kSelectStatus, &s)) return false;
    coolingOn = bit(s, 1);
    if (!ReadRegister(kSelectA, &a)) return false;
    jumperEnabled = bit(a, 0);
    coolingAvailable = bit(a, 2);
    readyBit = bit(a, 3);
    // A fault bit only counts while the cooling runs.
    coolingFault = coolingOn && coolingAvailable ? bit(a, 1) : 0;
    if (!ReadRegister(kSelectB, &b)) return false;
    errorB1 = bit(b, 1);
    errorB2 = bit(b, 2);
    return ReadNibbles(kSelectErrorHigh, kSelectErrorLow, &errorCode);
}

int CDZAController::CheckStatus() {
    int flags = 0;
    if (coolingFault) flags |= 1;
    if (errorB2) flags |= 2;
    if (errorB1) flags |= 4;
    if (errorCode) flags |= 8;
    if (!readyBit) flags |= 16;
    // With several flags the second test wins: a cooling fault plus not ready gives flags 17 and
    // kErrorBits. With 0 flags, status is left as it was.
    if (flags & 1) status = kCoolingFault;
    if (flags & ~1) status = kErrorBits;
    return flags;
}

bool CDZAController::Initialize() {
    // These are cleared first so that any failure below leaves the controller marked absent and
    // unconfigured.
    present = 0;
    valuesSet = 0;
    version = 0;
    if (!ReadStatus() || CheckStatus() != 0) return false;
    if (!ReadNibbles(kSelectVersionHigh, kSelectVersionLow, &version)) return false;
    // This uses the jumper bit from the first ReadStatus. The status is read and checked again
    // after the version read.
    if (jumperEnabled) {
        status = kJumperEnabled;
        return false;
    }
    if (!ReadStatus() || CheckStatus() != 0) return false;
    present = 1;
    return true;
}

bool CDZAController::SetSensorValues(int16_t code, int16_t configuredRows, int16_t pixels, int16_t physical) {
    if (!present) {
        status = kNotReady;
        return false;
    }
    sensorCode = code;
    rows = configuredRows;
    pixelCount = pixels;
    physicalRows = physical;
    valuesSet = 1;
    return true;
}

bool CDZAController::SetCooling(bool on) {
    if (!present) {
        status = kNotReady;
        return false;
    }
    if (!coolingAvailable) {
        status = kCoolingFault;
        return false;
    }
    uint8_t s = 0;
    if (!ReadRegister(kSelectStatus, &s)) return false;
    // Bits 0 and 2 of the status register are kept. For example, a status of 0x07 gives 0x47 to
    // switch on and 0x45 to switch off.
    const uint8_t control = static_cast<uint8_t>((s & kControlKeptBits) + kControlBase + (on ? kCoolingOnBit : 0));
    if (!Write(control)) return false;
    if (!ReadStatus() || CheckStatus() != 0) return false;
    // This replaces the bit just read by ReadStatus with the requested state.
    coolingOn = on ? 1 : 0;
    return true;
}

int CDZAController::BinningFactorCode(int factor) const {
    // A factor equal to the physical rows, or one missing from the version's table, gets code 7.
    // For example, factor 20 gives 5 on other versions but 7 on version 0x38.
    if (factor == physicalRows) return kAllRowsCode;
    const int* factors = version == kVersionWithWideFactors ? kFactorsOfVersion38 : kFactorsOfOthers;
    for (int code = 0; code < static_cast<int>(std::size(kFactorsOfOthers)); ++code)
        if (factors[code] == factor) return code;
    return kAllRowsCode;
}

bool CDZAController::SendCode(int code) { return code != kNoCode && Write(static_cast<uint8_t>(code)); }

bool CDZAController::ApplyBinning(int mode) {
    if (!valuesSet || mode < 0 || mode > 2) {
        status = kNotReady;
        return false;
    }
    int factor = 1;
    uint16_t result = 0;
    // Example: with 256 physical rows, mode 0 and 64 rows give factor 4, so 0x12 is sent on other
    // versions and binningValue is 64. Mode 1 sends 0x17. Mode 2 sends 0x10 with binningValue 256.
    switch (mode) {
        case 0:
            // The configuration never gives 0 rows; a controller told so gets nothing.
            if (rows <= 0) {
                status = kNotReady;
                return false;
            }
            factor = physicalRows / rows;
            result = static_cast<uint16_t>(rows);
            break;
        case 1:
            factor = physicalRows;
            result = 1;
            break;
        default:
            factor = 1;
            result = static_cast<uint16_t>(physicalRows);
            break;
    }
    // Every step runs whatever the one before gave.
    bool ok = SendCode(codeOf(kPixelCountCodes, pixelCount));
    ok = SendCode(codeOf(kPhysicalRowsCodes, physicalRows)) && ok;
    ok = Write(kStart) && ok;
    ok = SendCode(kBinningBase + BinningFactorCode(factor)) && ok;
    // binningValue is stored even when a write failed. ReadStatus runs only when every write went
    // through.
    binningValue = result;
    return ok && ReadStatus() && CheckStatus() == 0;
}
