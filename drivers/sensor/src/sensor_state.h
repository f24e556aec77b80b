#pragma once
// The library's module state: nine unit records, the active unit, demo mode,
// the shutter position shared by all units, the kill flag and the handle of
// the library KvDACQstartDLL loaded.
#include <algorithm>

#include "sensor/kvusb2_sensor.h"

namespace sensor {

struct ModuleState {
    KvDACQUnitSettings units[KVDACQ_UNITS];
    int activeUnit;
    int demoMode;
    int shutterPosition;
    int killFlag;
    void* libraryHandle;
};

ModuleState& State();
inline KvDACQUnitSettings& Active() { return State().units[State().activeUnit]; }

// activeLength as a count of the record's arrays: it is stored unchecked, so
// every walk over a spectrum bounds it.
inline int Pixels(const KvDACQUnitSettings& u) { return std::clamp(u.activeLength, 0, KVDACQ_MAX_PIXELS); }
// The configuration's pixel count of the first sensor.
inline int ConfiguredPixels(const KvDACQUnitSettings& u) { return u.configuration.pixelCount[0]; }
// The stored-data copies write the configured pixel count: only a count that
// fits the record's arrays may be copied into them.
inline bool FitsRecord(const KvDACQUnitSettings& u) {
    return ConfiguredPixels(u) >= 0 && ConfiguredPixels(u) <= KVDACQ_MAX_PIXELS;
}

}  // namespace sensor
