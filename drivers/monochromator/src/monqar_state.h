#pragma once
// The port record and the mirror of the instrument's settings.
#include "monqar_codec.h"
#include "platform/serial/comm.h"

namespace monqar {

struct PortRecord {
    int number = 1;
    win::HANDLE handle = win::INVALID_HANDLE_VALUE;
    int onLine = 0;
};

// Values set through the library; the channel's values per detector channel 0 and 1.
struct Mirror {
    int systemType = 0;
    int recordFormat = 0;
    int channel = 0;
    int highVoltage[2] = {};
    int averages[2] = {};
    int dacMode[2] = {};
    int dacValue[2] = {};
    int rangeMode[2] = {};
    int range[2] = {};
    int timeConstSpeed[2] = {};
    int refLamp[2] = {};
    int rejectionFilter = 0;
    int linearityCorr = 0;
    float wavelength = 0;
    int secondWavelength = 0;
    int shutter = 0;
    int noAutoSubtract[2] = {};
    float offsets[9] = {};
    float peaks[9] = {};
    WavelengthLimits limits{0, 0};
};

PortRecord& Port();
Mirror& Instrument();

}  // namespace monqar
