#pragma once
// Pieces of the filters shared inside the library.

namespace kvmath {

// out := in, then for i = a/2 .. n - a/2 - 1 the mean of in[i - a/2 .. i - a/2 + a - 1]:
// the first and last a/2 values stay copies. in and out must not overlap.
void RunningMean(const double* in, double* out, int n, int a);

// Noise value of SNFilter: level itself with bit 0 of flags, else
// 10^(-9 (1 - level)) * reference / 65535.
double SNFilterNoise(int flags, double level, double reference);

}  // namespace kvmath
