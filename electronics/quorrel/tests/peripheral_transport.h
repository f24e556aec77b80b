#pragma once
// A transport for the shutter, multiplexer and exposure-search cases: channel 0
// with sensor 16 of 1024 pixels (1.024 ms to 65.535 ms), digital outputs and
// parameter writes logged, warnings kept, and an ADC overflow reported by each
// acquisition at or above a time the test chooses.
#include <string>
#include <vector>

#include "fake_transport.h"

class PeripheralTransport : public FakeTransport {
public:
    ~PeripheralTransport() override { EndWorker(); }
    PeripheralTransport() {
        Open(2, 6, 0, 0, 0, nullptr);
        for (int c = 0; c < 16; ++c) {
            configuration.sensorCode[c] = 16;
            configuration.pixelCount[c] = 1024;
            configuration.rows[c] = 1;
            configuration.sensorWord4[c] = 1;
        }
        configuration.frontEndType = 3;
        baseClock = 32'000'000;
        clockDivider = 32;
        readoutPixels = 1024;
        muxControl.Configure(0, 0);
        double time = 0.0;
        ApplyIntegrationTime(&time, 0);
    }

    // Digital outputs and parameter writes, in order: "out 2 1", "write 0".
    std::vector<std::string> io;
    bool outputResult = true;
    bool warningSupported = true;
    bool enableResult = true;
    // Acquisitions at this integration time and above overflow.
    double overflowFrom = 1e9;

    bool IOSetDigOutput(int output, bool level) override {
        io.push_back("out " + std::to_string(output) + " " + std::to_string(level));
        if (!outputResult) return SetError(3, 303, 9);
        return CNorvikDevice::IOSetDigOutput(output, level);
    }
    bool WriteParameters(bool flag) override {
        io.push_back("write " + std::to_string(flag));
        return true;
    }
    bool IsWarningSupported(int) override { return warningSupported; }
    bool EnableWarnings(int mask) override {
        if (!enableResult) return SetError(3, 303, 8);
        warningsEnabled = static_cast<uint16_t>(mask);
        return true;
    }
    bool OnTransferComplete() override {
        if (integrationTime1 >= overflowFrom && IsWarningEnabled(1))
            SetError(quorrel::kLevelInvalidPixels, quorrel::kCodeAdcOverflow, 0);
        return true;
    }

    using CNorvikDevice::currentMuxChannel;
    using CNorvikDevice::flashMode;
    using CNorvikDevice::lightSourceCount;
    using CNorvikDevice::lightSources1;
    using CNorvikDevice::lightSources2;
    using CNorvikDevice::maxIntegrationTime;
    using CNorvikDevice::minIntegrationTime;
    using CNorvikDevice::shutterClosedAtRest;
    using CNorvikDevice::shutterDarkOnly;
    using CNorvikDevice::shutterOnFlash;
    using CNorvikDevice::shutterOpen;
    using CNorvikDevice::shutterPolarity;
    using CNorvikDevice::ulvarControlMode;
    using CNorvikDevice::ulvarDelay;
    using CNorvikDevice::ulvarToggle;
};
