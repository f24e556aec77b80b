#pragma once
// Simulated electronics without hardware (interface type 10).
#include "norvik_device.h"

class CSimulatorDevice : public CNorvikDevice {};
