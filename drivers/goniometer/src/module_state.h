#pragma once
// The library's module state: one indexer and one fifth axis per process.
#include "platform/win/handle.h"
#include "stepper_codec.h"

namespace goniometer {

// A controller's serial port.
struct PortState {
    // Off line, demo mode off, no error; an open port is closed.
    void SetDefaults();

    int onLine = 0;
    int demo = 0;
    int number = 0;
    win::HANDLE handle = win::INVALID_HANDLE_VALUE;
    int lastError = 0;
};

// The fields set at load and by IndexerInitializeVariables have no initialiser
// here: SetDefaults gives them their values; the others keep what they hold.
struct IndexerState {
    IndexerState() { SetDefaults(); }
    void SetDefaults();

    PortState port;
    // Raw indexer units; kPositionMarker while a read is under way or after it failed.
    float last[4] = {};
    // The code of the failed read that left the marker.
    int failure[4] = {};
    // Indexer units per degree of motors 1..3.
    float gearing[4];
    // Indexer units the stage backs off its home switch.
    float oapVirtualOffset;
    // Stage offsets and positioner radius in OAP units (10000 indexer units).
    float x0, x1, r;
    float delay = 0;
};

struct FifthAxisState {
    FifthAxisState() { SetDefaults(); }
    void SetDefaults();

    PortState port;
    int available;
    int address;
    int motorSpeed;
    int homeMotorSpeed;
    // Percent.
    int runCurrent;
    int holdCurrent;
    float threadsPerInch;
    int stepsPerRevolution;
    float gain;
    // Steps from the home switch to the axis's zero.
    int virtualHomeOffset;
    int moveTarget = 0;
    int lastPosition = 0, lastEncoder = 0, lastInputs = 0;
    char lastSent[stepper::kMessageSize];
    char lastReceived[stepper::kMessageSize];
};

// About 4.38283e14: far beyond any stage position.
constexpr float kPositionMarker = 438282991173632.0f;

IndexerState& Indexer();
FifthAxisState& FifthAxis();


}  // namespace goniometer
