// Shutter, digital lines, flash, external trigger and time stamp.
#include <algorithm>

#include "quorrel_entries.h"
#include "sensor_state.h"

using namespace sensor;

namespace {

// Returns -1 when the active unit is off line and -2 when the setter fails. Otherwise it records
// the level in digitalOutput[index] and returns 1. With `sent` false the hardware call is skipped
// but the level is still recorded.
int setOutput(int index, int32_t (*setter)(int32_t, int32_t), int level, bool sent) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    if (sent && setter(level, u.interfaceId) != 0) return -2;
    u.digitalOutput[index] = level;
    return 1;
}

// The value read is stored in the unit's digitalInput[index] before it is copied out, so a null
// `level` still refreshes the cached input. A failing getter leaves both untouched and returns -2.
int readInput(int index, int32_t (*getter)(int32_t*, int32_t), int* level) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    int32_t value = 0;
    if (getter(&value, u.interfaceId) != 0) return -2;
    u.digitalInput[index] = value;
    if (level) *level = value;
    return 1;
}

}  // namespace

extern "C" {

int KvDACQShutter(int position) {
    KvDACQUnitSettings& u = Active();
    // A locked-open shutter reports 1 before the on-line check and leaves shutterPosition
    // unchanged, so even an off-line unit succeeds here.
    if (u.shutterLockedOpen == 1) return 1;
    if (!u.onLine) return -1;
    // Any positive position drives the line high and zero or a negative one drives it low, yet
    // shutterPosition keeps the caller's exact value, e.g. 5.
    if (Quorrel().IOSetDigOutput1(position > 0, u.interfaceId) != 0) return -2;
    State().shutterPosition = position;
    return 1;
}

int KvDACQGetShutterPosition(void) { return State().shutterPosition; }

// Only flips the stored flag (5 becomes 0, 0 becomes 1); no line is driven.
int KvDACQShutterTogglePositionFlag(void) { return State().shutterPosition = !State().shutterPosition; }

int KvDACQFlagLockShutterOpen(int flag) { return Active().shutterLockedOpen = flag; }

int KvDACQSetDigitalLine1(int level) { return setOutput(0, Quorrel().IOSetDigOutput1, level, true); }
int KvDACQSetDigitalLine2(int level) { return setOutput(1, Quorrel().IOSetDigOutput2, level, !State().demoMode); }
int KvDACQSetDigitalLine3(int level) { return setOutput(2, Quorrel().IOSetDigOutput3, level, true); }

int KvDACQGetDigitalOutput1(void) { return Active().digitalOutput[0]; }
int KvDACQGetDigitalOutput2(void) { return Active().digitalOutput[1]; }
int KvDACQGetDigitalOutput3(void) { return Active().digitalOutput[2]; }

int KvDACQGetDigitalInputLine1(int* level) { return readInput(0, Quorrel().IOGetDigInput1, level); }
int KvDACQGetDigitalInputLine2(int* level) { return readInput(1, Quorrel().IOGetDigInput2, level); }
int KvDACQGetDigitalInputLine3(int* level) { return readInput(2, Quorrel().IOGetDigInput3, level); }

int KvDACQSetHardwareFlash2(int on) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    // The library's 0 for success becomes 1; any other code becomes -2.
    return Quorrel().ParaSetHardwareFlashMode2(on != 0, 0, u.interfaceId) == 0 ? 1 : -2;
}

int KvDACQSetHardwareFlashPolarityPositive(void) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    return Quorrel().ParaSetFlashPolarity(1, u.interfaceId) == 0 ? 1 : -2;
}

int KvDACQSetExternalTriggerTimeout(int timeoutMs) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    int32_t t = timeoutMs;
    return Quorrel().ParaSetExtTriggTimeout(&t, u.interfaceId) == 0 ? 1 : -2;
}

// Stops at the first failure with its own code: -2 timeout, -3 input source, -4 work mode, -5
// acquisition call. workMode is set to 4 before KvDACQSetWorkMode runs, so it stays 4 even when
// that call fails.
int KvDACQSetupExternalTriggerIn(int timeoutMs) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    int32_t t = timeoutMs;
    if (Quorrel().ParaSetExtTriggTimeout(&t, u.interfaceId) != 0) return -2;
    if (Quorrel().ParaSetInputSource(1, u.interfaceId) != 0) return -3;
    u.workMode = 4;
    if (KvDACQSetWorkMode(4) != 1) return -4;
    if (Quorrel().GetSpectra(0) != 0) return -5;
    return 1;
}

int KvDACQGetExternalTriggerInData(float* out, int* count) {
    KvDACQUnitSettings& u = Active();
    // Has no on-line check: -1 comes only from FitsRecord rejecting the unit or a failed read of
    // stored data.
    if (!FitsRecord(u) || Quorrel().GetStoredRawData(&u.rawData, u.spectrum) != 0) return -1;
    // activeLength can only shrink here. `count` reports it, while `out` receives Pixels(u)
    // values, and the two counts may differ.
    u.activeLength = std::min(u.activeLength, ConfiguredPixels(u));
    const int n = Pixels(u);
    if (count) *count = u.activeLength;
    for (int i = 0; out && i < n; ++i) out[i] = static_cast<float>(u.spectrum[i]);
    return 1;
}

int KvDACQGetStoredTimeStamp(QuorrelTimeStamp* out) {
    KvDACQUnitSettings& u = Active();
    if (!u.onLine) return -1;
    // Asks for one time stamp from the unit's raw-data record.
    return Quorrel().GetStoredTimeStamp(&u.rawData, 1, nullptr, out, nullptr) == 0 ? 1 : -2;
}

}  // extern "C"
