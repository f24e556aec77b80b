/*
 * Holds one indexer state and one fifth-axis state for the process as file-local globals. Each is
 * filled by its constructor's SetDefaults and reached only through Indexer() and FifthAxis().
 * SetDefaults resets the configured fields and closes any open port first. It leaves readings such
 * as the last positions as they were.
 */
#include "module_state.h"

#include "serial_line.h"

namespace goniometer {
namespace {

IndexerState g_indexer;
FifthAxisState g_fifthAxis;

}  // namespace

void PortState::SetDefaults() {
    // Closing first means re-initialising does not keep an open handle; when no handle is open,
    // this only stores the invalid value again.
    ClosePort(this);
    onLine = 0;
    demo = 0;
    lastError = 0;
}

void IndexerState::SetDefaults() {
    port.SetDefaults();
    const float defaultGearing[4] = {1, 100, 100, 90};
    std::copy(std::begin(defaultGearing), std::end(defaultGearing), gearing);
    oapVirtualOffset = 751.5f;
    x0 = 0.02f;
    x1 = 1;
    r = 15;
}

void FifthAxisState::SetDefaults() {
    port.SetDefaults();
    available = 0;
    address = 1;
    motorSpeed = 7500;
    homeMotorSpeed = 1875;
    runCurrent = 25;
    holdCurrent = 10;
    threadsPerInch = 40;
    stepsPerRevolution = 1600;
    gain = 1;
    virtualHomeOffset = 25250;
    // Both texts start empty and stay empty until StepperWrite sends a real command or StepperRead
    // finishes a reply.
    lastSent[0] = '\0';
    lastReceived[0] = '\0';
}

IndexerState& Indexer() { return g_indexer; }
FifthAxisState& FifthAxis() { return g_fifthAxis; }

}  // namespace goniometer
