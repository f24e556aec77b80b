#pragma once
// Choice of the transform's vector path, for tests that compare the paths.

namespace kvmath {

// Uses the AVX butterflies when `use` is set and the processor has AVX; returns
// whether they are now used. The paths give identical results.
bool FftUseAvx(bool use);

}  // namespace kvmath
