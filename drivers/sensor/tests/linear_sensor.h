#pragma once
// A sensor that answers at once and in proportion: with the shutter line open
// pixel i reads dark + profile[i] x the integration time in effect, with it
// closed the dark level, both clipped at 65535. The stored dark spectrum is
// the dark level too. The fixture puts a unit on line over it with the
// intensity range 0..65535 and the time limits 2.5..60000 ms.
#include <algorithm>
#include <string>
#include <vector>

#include "dynamic_range.h"
#include "fake_quorrel.h"
#include "kvmath/dre_settings.h"
#include "sensor_fixture.h"

namespace fake {

struct LinearSensor {
    std::vector<double> profile;  // counts per ms of each pixel
    double dark = 100.0;
    double timeMs = 0.0;  // the time in effect on the electronics
    double minTimeMs = 2.5;
    double ceiling = 65535.0;

    double Light(int i) const { return std::min(ceiling, dark + profile[i] * timeMs); }

    // A flat profile of `perMs` counts per ms over `pixels` pixels.
    void Flat(int pixels, double perMs) { profile.assign(static_cast<size_t>(pixels), perMs); }

    void Install() {
        FAKE_HOOK(ParaSetIntegrationTime)::answer = [this](double* ms, int32_t) {
            timeMs = *ms;
            return 0;
        };
        const auto whole = [this](int32_t* ms, int32_t) {
            timeMs = *ms;
            return 0;
        };
        FAKE_HOOK(ParaSetIntegrationTime2)::answer = whole;
        FAKE_HOOK(ParaSetIntegrationTime3)::answer = whole;
        FAKE_HOOK(ParaGetIntegrationTimeLimits)::answer = [this](double* lo, double* hi, int32_t) {
            *lo = minTimeMs;
            *hi = 60000.0;
            return 0;
        };
        FAKE_HOOK(ParaGetIntensityLimits)::answer = [](int32_t* lo, int32_t* hi, int32_t) {
            *lo = 0;
            *hi = 65535;
            return 0;
        };
        FAKE_HOOK(GetStoredRawData)::answer = [this](sensor::Handle*, double* v) {
            ++S().scanCount;
            for (int i = 0; i < S().pixels; ++i) {
                const double p = i < static_cast<int>(profile.size()) ? Light(i) : dark;
                v[i] = S().line1 ? p : std::min(ceiling, dark);
            }
            return 0;
        };
        FAKE_HOOK(GetStoredDarkcurrentData)::answer = [this](sensor::Handle*, double* v) {
            for (int i = 0; i < S().pixels; ++i) v[i] = dark;
            return 0;
        };
    }
};

}  // namespace fake

class LinearSensorTest : public SensorTest {
protected:
    void SetUp() override {
        SensorTest::SetUp();
        sensor::ResetDynamicRange();
        DREcontrol(0, "", 0);
        sensor.Flat(1024, 100.0);
        sensor.Install();
    }
    void TearDown() override {
        sensor::ResetDynamicRange();
        DREcontrol(0, "", 0);
        SensorTest::TearDown();
    }
    // On line with `pixels` pixels active, limits refreshed, averages 8.
    void OnLineWith(int pixels) {
        fake::S().pixels = pixels;
        OnLine();
        KvDACQSetArrayActiveLength(pixels);
        KvDACQGetInternalSettings(0, nullptr);
        KvDACQSetAverages(8);
        fake::Wrappers::ClearLog();
    }
    fake::LinearSensor sensor;
};
