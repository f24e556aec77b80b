#pragma once
// Conversion of an integration time into a value of the integration counter,
// from the counter's clock, the sensor's readout time and the transport's
// counter limits. Pure arithmetic in double precision; the device gathers the
// inputs from its configuration.
#include <cstdint>

namespace quorrel {

// What the sensor's readout formula needs. With fromFile the eleven
// parameters of the sensor description file take the place of the hardware
// values (sensorWord3 is still read for w).
struct ReadoutInputs {
    int readoutClass;  // 1, 2 or 3
    int sensorCode;
    uint16_t sensorWord3;  // low byte w, bits 8-14 a signed 7-bit N
    int32_t pixelCount;    // channel 0
    int32_t rows;
    int32_t sensorWord4;
    double baseClock;     // Hz
    double clockDivider;
    int32_t pixelClock;   // Hz
    int32_t readoutPixels;
    int32_t readoutsPerScan;
    bool fromFile;
    double fileParameters[11];
};

// The device's counter values.
struct CounterInputs {
    uint16_t counterDivider;  // 0: the counter runs at 1 MHz
    int32_t counterClock;     // Hz
    int32_t countMax;
    int32_t countMin;
    int32_t minimumCount;
    uint16_t extraMinimumTime;  // us
};

struct ConversionResult {
    uint32_t count;
    double timeMs;  // time in effect
    double minMs;   // limits of the conversion
    double maxMs;
    bool limited;   // the time or the count had to be limited
    // Level, code and info of a refused conversion (level 0: converted).
    int32_t level, code, info;
};

// Readout time R and extra time X (us) of the readout class; false with info
// 801 for an unknown class, 825 for a zero divisor or a result that is not finite.
bool ReadoutTimes(const ReadoutInputs& in, double* readout, double* extra, int32_t* info);

// Converts requestMs for integration time 1 (which 0) or 2 (which 1).
ConversionResult ConvertIntegrationTime(double requestMs, int which, const ReadoutInputs& readout,
                                        const CounterInputs& counter);

}  // namespace quorrel
