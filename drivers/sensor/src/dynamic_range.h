#pragma once
// What the tests may see and reset of the dynamic-range-extension module state.

namespace sensor {

// The log closed, no prefix, run flags 0, no first good time, no axis made.
void ResetDynamicRange();
// The integration time of the first step that reached 20000 counts, 0 when none.
float FirstGoodScanTimeMs();

}  // namespace sensor
