#pragma once
// The measurement engine's module. So far it holds the check of a position
// against the goniometer's allowed ranges and the macro the measurement runs.
#include "tessary_macro.h"

// valid[k] := 1 when angle k lies in the allowed range of axis k, bounds
// included, else 0: the observation angle in the OAP's range (true angles),
// the others in the ranges of the set-up panel's angle system.
void ValidAngle(const float angle[4], int valid[4]);

// The macro of the measurement record.
MacroRecord* MeasurementMacro();
