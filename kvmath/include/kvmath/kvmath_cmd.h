#pragma once
// The text-command interface: one command line in, its report as text out.
// Bench tools around stray-light and dynamic-range-extension data.
#include "kvmath/kvmath_api.h"

KVMATH_BEGIN_C

// Runs the command named by the first item of `command` with its key=value
// options; the report goes to out (emptied first, never written past
// capacity: a line that does not fit is dropped). Always 0.
KVMATH_API int KvMathCmd(const char* command, char* out, int capacity);

// Interpolates the line files of inputFolder to line spectra every
// outInterval nm (or one per pixel for 0.01 or less) in outputFolder. The
// number of files written; -1 the input folder cannot be listed.
KVMATH_API int SLinterpolate2(double outInterval, double thresholdFraction, double maxDelta, int minWidth,
                              int maxWidth, int keyChoice, double outScale, double zeroFraction,
                              const char* inputFolder, const char* outputFolder);

KVMATH_END_C
