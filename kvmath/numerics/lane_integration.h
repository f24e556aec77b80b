#pragma once
// Many trapezoid integrals over one wavelength array in one pass.

namespace kvmath {

// Lanes are spectra stored interleaved, lanes[j * stride + l] the value of lane
// l at wavelength j; stride is a multiple of 8. For each weight m and lane l the
// product at wavelength j is
//   weights[m][j] * (lanes[j * stride + l] * scale[j])   with a scale,
//   weights[m][j] * lanes[j * stride + l]                without (scale null),
// and 0 at the wavelengths outside first..last.
struct LaneIntegrals {
    const float* wl;  // strictly increasing
    int count;        // 2 or more
    int first, last;
    const float* lanes;
    int stride;
    const float* scale;
    const float* const* weights;
    int weightCount;
};

// out[m * stride + l]: the integral of product (m, l) formed and summed as
// IntegrationDiscrete forms and sums one, so each result has its bits.
void IntegrateLanes(const LaneIntegrals& job, float* out);

// Whether wl[0 .. n - 1] increases strictly (no NaN), as IntegrateLanes needs
// and as IntegrationDiscrete needs for a result other than 0.
bool StrictlyIncreasing(const float* wl, int n);

}  // namespace kvmath
