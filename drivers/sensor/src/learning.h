#pragma once
// What the tests may see of the background learning's module buffers.

namespace sensor {

// Whether any of KvDACQLearnBackground's buffers (mean, sigma, the copy of the
// time list) is allocated, or its count is not 0.
bool LearnBuffersHeld();

}  // namespace sensor
