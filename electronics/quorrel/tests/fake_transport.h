/*
 * Scripts and records what the shared device logic asks of its transport. Each override either
 * returns a public field the test set beforehand or appends one text line to calls, so a test sets
 * the fields, drives the logic and then compares calls in order. The using-declarations sit in the
 * public section, so tests can read and set CNorvikDevice members and call its helpers directly.
 */
#pragma once
// A transport with the operations the common device logic calls: counter
// limits, work-mode writes and transfer-buffer sizes, recorded for the tests.
#include <string>
#include <vector>

#include "test_devices.h"

class FakeTransport : public DummyTransport {
public:
    // Ends the worker here rather than in a base destructor, so it stops while this object's
    // fields and overrides still exist.
    ~FakeTransport() override { EndWorker(); }
    // Values handed back by the two counter-limit queries, which always report success.
    int32_t countMax = 65535;
    int32_t countMin = 1;
    bool dataRead = true;
    // What ApplyWorkMode reports; set it false to make a work-mode write fail.
    bool workModeResult = true;
    // One entry per recorded call, in call order, such as "mode 2 write", "mode 2", "buffer 512"
    // or "linearization on"; nothing here clears it.
    std::vector<std::string> calls;

    bool GetIntegrationCounterMax(int* out) override {
        *out = countMax;
        return true;
    }
    bool GetIntegrationCounterMin(int* out) override {
        *out = countMin;
        return true;
    }
    bool ApplyWorkMode(int mode, bool write) override {
        calls.push_back("mode " + std::to_string(mode) + (write ? " write" : ""));
        return workModeResult;
    }
    // The second argument is ignored, so only the word count appears in the record.
    bool ResizeTransferBuffer(int words, bool) override {
        calls.push_back("buffer " + std::to_string(words));
        return true;
    }
    bool IsDataReadEnabled() override { return dataRead; }
    bool deviceTimeStamps = false;
    bool HasDeviceTimeStamps() override { return deviceTimeStamps; }
    bool ApplyLinearization(bool on) override {
        calls.push_back(on ? "linearization on" : "linearization off");
        return true;
    }

    using CNorvikDevice::acquisitionDoneEvent;
    using CNorvikDevice::acquisitionStartTime;
    using CNorvikDevice::averages;
    using CNorvikDevice::baseClock;
    using CNorvikDevice::clockDivider;
    using CNorvikDevice::configuration;
    using CNorvikDevice::muxControl;
    using CNorvikDevice::readoutPixels;
    using CNorvikDevice::revisionEnabled;
    using CNorvikDevice::revisionFromEeprom;
    using CNorvikDevice::revisionPixels;
    using CNorvikDevice::sensorDescriptionLoaded;
    using CNorvikDevice::sensorParameters;
    using CNorvikDevice::sensorTechnology;
    using CNorvikDevice::frontEndType;
    using CNorvikDevice::averagesLimited;
    using CNorvikDevice::burstCount;
    using CNorvikDevice::burstSuspended;
    using CNorvikDevice::ConvertTime;
    using CNorvikDevice::counterClock;
    using CNorvikDevice::counterDivider;
    using CNorvikDevice::createdTime;
    using CNorvikDevice::extraMinimumTime;
    using CNorvikDevice::integrationCount1;
    using CNorvikDevice::integrationCount2;
    using CNorvikDevice::integrationTime1;
    using CNorvikDevice::integrationTime2;
    using CNorvikDevice::maxAverages;
    using CNorvikDevice::minimumCount;
    using CNorvikDevice::ReplaceRevisionPixel;
    using CNorvikDevice::scanCounter;
    using CNorvikDevice::sensorWorkMode;
    using CNorvikDevice::StampRecord;
    using CNorvikDevice::startEvent;
    using CNorvikDevice::subScans;
    using CNorvikDevice::time1Limited;
    using CNorvikDevice::time2Limited;
    using CNorvikDevice::transferPixels;
    using CNorvikDevice::triggerTimeout;
    using CNorvikDevice::warningsEnabled;
    using CNorvikDevice::workMode;

    // Dereferences GetErrorRecord's result without a check, so a record must exist before a test
    // calls this.
    DeviceErrorRecord& Error() { return *GetErrorRecord(); }
};
