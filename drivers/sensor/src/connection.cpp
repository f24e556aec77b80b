// Unit records, connection and settings.
#include <dlfcn.h>

#include <cmath>
#include <cstring>

#include "platform/win/time.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel_entries.h"
#include "sensor_state.h"

namespace sensor {

namespace {
// Holds every unit record, the active unit's index, demo mode, the library handle and the shutter
// position; State() hands out this one instance to all entry points.
ModuleState g_state{};
// Reported as the longest time whatever the sensor says: refreshLimits, KvDACQHardwareSettingsVB
// and KvDACQGetIntegrationTime all use it in place of the sensor's own maximum.
constexpr double kMaxIntegrationTimeMs = 520000.0;
// The pause before each step of KvDACQOpenComm.
constexpr uint32_t kOpeningPauseMs = 50;
}  // namespace

ModuleState& State() { return g_state; }

}  // namespace sensor

using namespace sensor;

namespace {

// Demo mode fills fixed limits without touching hardware; otherwise the time and intensity limits
// come from the sensor, and the maximum time is then overwritten.
void refreshLimits(KvDACQUnitSettings& u) {
    if (State().demoMode) {
        u.minIntegrationTimeMs = 10.0;
        u.maxIntegrationTimeMs = kMaxIntegrationTimeMs;
        u.minIntensity = 0;
        u.maxIntensity = 65535;
        return;
    }
    Quorrel().ParaGetIntegrationTimeLimits(&u.minIntegrationTimeMs, &u.maxIntegrationTimeMs, u.interfaceId);
    // The coarse time bases reach beyond what the sensor reports.
    u.maxIntegrationTimeMs = kMaxIntegrationTimeMs;
    Quorrel().ParaGetIntensityLimits(&u.minIntensity, &u.maxIntensity, u.interfaceId);
}

// Sends a whole-millisecond integration time on one of the coarse time bases;
// the record keeps the requested value.
float setWholeMsIntegrationTime(float ms, int32_t (*setter)(int32_t*, int32_t)) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return 0.0f;
    u.integrationTimeMs = ms;
    // Truncated toward zero, so 7000.9 ms is sent as 7000 while the record keeps 7000.9.
    int32_t t = static_cast<int32_t>(ms);
    if (!State().demoMode && setter(&t, u.interfaceId) != 0) return 0.0f;
    // The value returned is the recorded request; 0.0 means off line or a rejected setting.
    KvDACQGetHardwareSettings(0);
    return static_cast<float>(u.integrationTimeMs);
}

}  // namespace

extern "C" {

// Bit 0 of flags turns demo mode on; nothing here turns it off again.
int KvDACQDLLversion(int flags) {
    if (flags & 1) State().demoMode = 1;
    return 107;
}

int KvDACQstartDLL(void) {
    // Stopping first means a second start does not leave an extra reference on the handle.
    KvDACQstopDLL();
    // Quorrel by the path of the very library this one is linked with, never by
    // a bare name through the search path.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&Quorrel_GetErrorCode), &info) || !info.dli_fname ||
        info.dli_fname[0] != '/') {
        return -1;
    }
    // RTLD_NOLOAD only takes a reference on a copy already loaded; if there is none, the fallback
    // loads it from the same absolute path.
    State().libraryHandle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!State().libraryHandle) State().libraryHandle = dlopen(info.dli_fname, RTLD_NOW);
    return State().libraryHandle ? 1 : -1;
}

int KvDACQstopDLL(void) {
    if (State().libraryHandle) {
        dlclose(State().libraryHandle);
        State().libraryHandle = nullptr;
    }
    return 1;
}

// Resets only the active unit's record to its defaults; it neither opens nor closes the
// connection.
int KvDACQInitSettings(void) {
    KvDACQUnitSettings& u = Active();
    u.onLine = 0;
    u.rawData = nullptr;
    u.interfaceId = 1;
    u.averages = 1;
    u.activeLength = 1024;
    u.integrationTimeMs = 30.0;
    u.workMode = 1;
    u.channels = 1;
    for (int k = 0; k < 3; ++k) {
        u.digitalInput[k] = 0;
        u.digitalOutput[k] = 0;
    }
    u.configuration.interfaceType = 0;
    u.configuration.frontEndType = -1;
    u.shutterLockedOpen = 0;
    return 1;
}

int KvDACQOpenComm(int reinit) {
    State().shutterPosition = 0;
    if (reinit) KvDACQInitSettings();
    KvDACQUnitSettings& u = Active();
    if (State().demoMode) {
        u.onLine = 1;
        return 1;
    }
    // If the device cannot be opened, -1 comes back and onLine is left as it was.
    if (Quorrel().OpenOperationElectronicsDevice(0, 6, u.interfaceId) != 0) return -1;
    // Set before the steps because KvDACQGetHardwareSettings, KvDACQSetIntegrationTime and
    // KvDACQSetAverages refuse to work while the unit is off line.
    u.onLine = 1;
    const auto step = [] { win::Sleep(kOpeningPauseMs); };
    bool ok = true;
    step();
    ok = Quorrel().InitializeOperationElectronics(0, u.interfaceId) == 0;
    if (ok) {
        step();
        ok = Quorrel().AllocRawData(&u.rawData) == 0;
    }
    if (ok) {
        step();
        ok = Quorrel().ParaSetMapping(&u.rawData, 1, u.interfaceId) == 0;
    }
    if (ok) {
        step();
        ok = KvDACQGetHardwareSettings(0) == 1;
    }
    if (ok) {
        step();
        ok = KvDACQSetWorkMode(u.workMode) == 1;
    }
    if (ok) {
        step();
        ok = KvDACQSetIntegrationTime(static_cast<float>(u.integrationTimeMs)) != 0.0f;
    }
    if (ok) {
        step();
        ok = KvDACQSetAverages(u.averages) == 1;
    }
    // Any failed step closes the connection again and leaves the unit off line, with -2 returned.
    if (!ok) {
        KvDACQCloseComm();
        return -2;
    }
    step();
    u.onLine = 1;
    return 1;
}

int KvDACQOpenCommDefault(WavelengthPolynomial* poly) {
    KvDACQInitSettings();
    KvDACQUnitSettings& u = Active();
    u.pcTimeoutMs = 10000;
    const int opened = KvDACQOpenComm(0);
    if (opened != 1) return opened;
    u.activeLength = 1024;
    if (!u.onLine) return -1001;
    // The shutter output is driven low only when it is not locked open.
    if (u.shutterLockedOpen != 1) {
        if (Quorrel().IOSetDigOutput1(0, u.interfaceId) != 0) return -1001;
        State().shutterPosition = 0;
    }
    if (KvDACQSetDigitalLine2(0) != 1) return -1002;
    if (!u.onLine || Quorrel().ParaSetHardwareFlashMode2(1, 0, u.interfaceId) != 0) return -1003;
    if (KvDACQGetHardwareSettings(0) != 1) return -1004;
    // Unit -1 selects the active unit, which refreshes its limits.
    KvDACQGetInternalSettings(-1, nullptr);
    if (poly && KvDACQGetWavelengthPolyCoefficients(poly) != 1) return -1006;
    return 1;
}

// Talks to the hardware only when on line and not in demo mode; in every case it marks the unit
// off line and returns 1.
int KvDACQCloseComm(void) {
    KvDACQUnitSettings& u = Active();
    if (u.onLine == 1 && !State().demoMode) {
        Quorrel().FreeRawData(&u.rawData);
        Quorrel().DeInitializeOperationElectronics(u.interfaceId);
        Quorrel().CloseOperationElectronics(u.interfaceId);
    }
    u.onLine = 0;
    return 1;
}

int KvDACQSetWarnings(int on) { return Quorrel().WarningMessagesEx(6, on, Active().interfaceId) == 0 ? 1 : -2; }

int KvDACQSetErrors(int mode) { return Quorrel().ErrorMessages(mode) == 0 ? 1 : -1; }

// The record starts zeroed, so *code is 0 when the call fills nothing in.
int KvDACQGetErrorCode(int* code) {
    QuorrelErrorRecord record{};
    const int result = Quorrel().GetErrorCode(&record);
    if (code) *code = record.code;
    return result;
}

// Unit -1 means the active unit, and an index out of range means unit 0. Only a unit that is on
// line becomes the active one and has its limits refreshed; one that is off line is still copied
// out.
void KvDACQGetInternalSettings(int unit, KvDACQUnitSettings* out) {
    if (unit == -1) unit = State().activeUnit;
    if (unit < 0 || unit >= KVDACQ_UNITS) unit = 0;
    KvDACQUnitSettings& u = State().units[unit];
    if (u.onLine) {
        State().activeUnit = unit;
        refreshLimits(u);
    }
    if (out) std::memcpy(out, &u, sizeof(u));
}

int KvDACQGetHardwareSettings(int channel) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    // Demo mode fills fixed sensor values without asking the hardware.
    if (State().demoMode) {
        u.sensorParams.size = 56;
        u.sensorParams.wavelengthCoefficients = {{380.0, 0.5, 0.0, 0.0, 0.0}};
        return 1;
    }
    if (Quorrel().GetActualConfigurationEx(0, &u.configuration, u.interfaceId) <= 0) return -2;
    // The record's spectra hold 2048 values: a larger sensor would overrun them.
    if (!FitsRecord(u)) return -2;
    u.sensorParams.size = 56;
    if (Quorrel().HWConfig_GetSensorParamsEx2(0, &u.sensorParams, channel + 1, u.interfaceId) != 0) return -3;
    return 1;
}

int KvDACQHardwareSettingsVB(int* frontEnd, int* interfaceType, int* sensorCode, int* pixels, int* minItMs,
                             int* maxItMs) {
    // A failure code from the hardware query is passed through unchanged; the maximum handed out
    // is always the module's constant.
    const int result = KvDACQGetHardwareSettings(0);
    if (result <= 0) return result;
    const KvDACQUnitSettings& u = Active();
    if (frontEnd) *frontEnd = u.configuration.frontEndType;
    if (interfaceType) *interfaceType = u.configuration.interfaceType;
    if (sensorCode) *sensorCode = u.configuration.sensorCode[0];
    if (pixels) *pixels = u.configuration.pixelCount[0];
    if (minItMs) *minItMs = static_cast<int>(u.minIntegrationTimeMs);
    if (maxItMs) *maxItMs = static_cast<int>(kMaxIntegrationTimeMs);
    return 1;
}

float KvDACQSetIntegrationTime(float ms) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return 0.0f;
    u.integrationTimeMs = ms;
    if (!State().demoMode) {
        int32_t result;
        // Below 6500 ms the fractional time goes out by address; from 6500 to below 65000 ms whole
        // milliseconds go through the second setter, and from 65000 ms up through the third. For
        // example, 7000.6 ms is sent as 7000 on the second.
        if (u.integrationTimeMs < 6500.0) {
            result = Quorrel().ParaSetIntegrationTime(&u.integrationTimeMs, u.interfaceId);
        } else {
            int32_t t = static_cast<int32_t>(u.integrationTimeMs);
            result = u.integrationTimeMs < 65000.0 ? Quorrel().ParaSetIntegrationTime2(&t, u.interfaceId)
                                                   : Quorrel().ParaSetIntegrationTime3(&t, u.interfaceId);
        }
        if (result != 0) return 0.0f;
    }
    return static_cast<float>(u.integrationTimeMs);
}

float KvDACQSetIntegrationTimeExtended(float ms) {
    return setWholeMsIntegrationTime(ms, Quorrel().ParaSetIntegrationTime2);
}

float KvDACQSetIntegrationTimeExtendedMaximum(float ms) {
    return setWholeMsIntegrationTime(ms, Quorrel().ParaSetIntegrationTime3);
}

// The settings are copied into the static scratch record only so that the active unit's limits get
// refreshed. The call always returns 1, even when the unit is off line.
int KvDACQGetIntegrationTime(float* ms, float* maxMs, float* minMs) {
    KvDACQGetHardwareSettings(0);
    static KvDACQUnitSettings scratch;
    KvDACQGetInternalSettings(State().activeUnit, &scratch);
    const KvDACQUnitSettings& u = Active();
    if (ms) *ms = static_cast<float>(u.integrationTimeMs);
    if (maxMs) *maxMs = static_cast<float>(kMaxIntegrationTimeMs);
    if (minMs) *minMs = static_cast<float>(u.minIntegrationTimeMs);
    return 1;
}

int KvDACQSetAverages(int n) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    u.averages = n;
    // The count is passed by address and the field is then returned, so callers treat a result of
    // 1 or more as success.
    if (!State().demoMode && Quorrel().ParaSetAverageNumber(&u.averages, u.interfaceId) != 0) return -2;
    return u.averages;
}

int KvDACQSetWorkMode(int mode) {
    KvDACQUnitSettings& u = Active();
    // The mode is stored even when sending it fails, and no on-line check is made.
    u.workMode = mode;
    if (!State().demoMode && Quorrel().ParaSetSensorWorkMode(0, mode, u.interfaceId) != 0) return -2;
    return 1;
}

void KvDACQSetTriggerMode(int mode) {
    static const int kModes[] = {1, 4, 8};
    // Modes 0, 1 and 2 map to 1, 4 and 8, and any other value is ignored. The mode is only stored
    // and reaches the unit at the next KvDACQSetWorkMode.
    if (mode >= 0 && mode <= 2) Active().workMode = kModes[mode];
}

int KvDACQGetArrayActiveLength(void) { return Active().activeLength; }

int KvDACQSetArrayActiveLength(int pixels) { return Active().activeLength = pixels; }

int KvDACQSetPCTimeout(int ms) { return Active().pcTimeoutMs = ms; }

int KvDACQSetDeviceID(int id) {
    // An id outside 1..9 selects interface 1 and returns -1.
    const bool valid = id >= 1 && id <= 9;
    Active().interfaceId = valid ? id : 1;
    return valid ? 1 : -1;
}

int KvDACQSetDllId(int unit, int id) {
    if (unit < 0 || unit >= KVDACQ_UNITS) return -1;
    const bool valid = id >= 1 && id <= 9;
    State().units[unit].interfaceId = valid ? id : 1;
    return valid ? 1 : -2;
}

int KvDACQSetActiveUnit(int unit) {
    // An index out of range selects unit 0; the index actually selected is returned.
    if (unit < 0 || unit >= KVDACQ_UNITS) unit = 0;
    return State().activeUnit = unit;
}

int KvDACQGetActiveUnit(void) { return State().activeUnit; }

int KvDACQOnLine(void) { return Active().onLine; }

int KvDACQGetWavelengthPolyCoefficients(WavelengthPolynomial* out) {
    if (out) *out = Active().sensorParams.wavelengthCoefficients;
    return 1;
}

int KvDACQSetWavelengthPolynomials(const WavelengthPolynomial* poly) {
    KvDACQUnitSettings& u = Active();
    if (poly) u.sensorParams.wavelengthCoefficients = *poly;
    // Returns the library's own code, where 0 means success, unlike the 1-for-success convention
    // of the other entry points.
    return Quorrel().HWConfig_ChangeSensorParamsEx2(0, &u.sensorParams, 1, u.interfaceId);
}

void DelayMilliSeconds(unsigned ms) {
    // Short waits are a single sleep.
    if (ms < 200) {
        win::Sleep(ms);
        return;
    }
    // The monotonic clock, so that a wait across midnight ends; the wait sleeps
    // in short slices rather than spinning.
    const double start = win::MonotonicSeconds();
    const double seconds = ms / 1000.0;
    for (;;) {
        const double left = seconds - (win::MonotonicSeconds() - start);
        if (left <= 0.0) return;
        // For 250 ms the loop sleeps in slices of 10 ms; the last slice is the remaining time
        // rounded up to a whole millisecond.
        win::Sleep(static_cast<uint32_t>(std::min(10.0, std::ceil(left * 1000.0))));
    }
}

double _GetSystemTime2(void) {
    win::SYSTEMTIME t{};
    win::GetSystemTime(&t);
    // The time of day in seconds, with milliseconds as the fraction: 01:02:03.500 gives 3723.5. It
    // starts again from 0 at midnight.
    return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

int directtalk(void) {
    // Opens and closes interface 1, ignoring every result; the call always returns 1.
    Quorrel().OpenOperationElectronicsDevice(0, 6, 1);
    Quorrel().InitializeOperationElectronics(0, 1);
    Quorrel().DeInitializeOperationElectronics(1);
    Quorrel().CloseOperationElectronics(1);
    return 1;
}

}  // extern "C"
