// The status words the driver returns with a completed request, and the
// warning each one stands for.
#include "driver_block.h"
#include "error_codes.h"

namespace quorrel {
namespace {

struct StatusRow {
    uint16_t status;
    int32_t level;
    // The warning that must be enabled for the word to count; 0: always counts.
    uint16_t warning;
};

constexpr StatusRow kStatusRows[] = {
    {194, kLevelDataLost, 0},       // "WARNING FIFO FULL"
    {195, kLevelDataLost, 4},       // "WARNING FIFO OVERFLOW"
    {196, kLevelDataLost, 2},       // "WARNING SPECBUFFER OVERFLOW"
    {197, kLevelDataLost, 0},       // "WARNING_GETSCANSYNCHRON FIFO NOT EMPTY"
    {198, kLevelInvalidPixels, 1},  // "ADC UNDERFLOW"
    {199, kLevelInvalidPixels, 1},  // "ADC OVERFLOW"
};

}  // namespace

DriverStatusVerdict JudgeDriverStatus(uint16_t status, uint16_t enabled) {
    if (status == 0) return {true, 0};
    for (const StatusRow& row : kStatusRows) {
        if (row.status != status) continue;
        if (row.warning && (enabled & row.warning) != row.warning) return {true, 0};
        return {false, row.level};
    }
    // A word the library does not know marks the data as suspect.
    return {false, kLevelInvalidPixels};
}

}  // namespace quorrel
