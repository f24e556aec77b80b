// The radiance factor of a total stimulus and the whole Donaldson evaluation.
#include "kvmath/donaldson.h"
#include "kvmath/general_analysis.h"
#include "kvmath/interpolation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

extern "C" {

// Turns a stimulus function into a radiance factor by dividing it point by point by the
// illuminant, interpolated onto the stimulus wavelengths. It then analyses the result and stores
// seventeen colour values in out->tail. Both counts are clamped to 0..DONALDSON_VIEWING_MAX, so a
// longer input is cut short instead of being rejected. Returns -1 on a null stimulus, illuminant
// or out, passes on any status other than 1 from Interpolate2 or SpectralAnalysis, and returns 1
// otherwise. The third argument is not read.
int DonaldsonMatrix_ComputeStimulusFunction_Betax(const StimulusResult* f, const ViewingSpectrum* illuminant,
                                                  const void*, const float white[3], RadianceFactorResult* out) {
    if (!f || !illuminant || !out) return -1;
    const int n = std::clamp(f->count, 0, DONALDSON_VIEWING_MAX);
    // out is cleared before any work, so after an early return past this point only count and
    // wavelengths are set and everything else is zero.
    std::memset(out, 0, sizeof *out);
    out->count = n;
    std::copy(f->wavelengths, f->wavelengths + n, out->wavelengths);
    float e[DONALDSON_VIEWING_MAX] = {};
    const int status = Interpolate2(illuminant->wavelengths, illuminant->values,
                                    std::clamp(illuminant->count, 0, DONALDSON_VIEWING_MAX), out->wavelengths, e, n);
    if (status != 1) return status;
    // A zero or negative illuminant value gives 0 instead of a division: stimulus 0.5 over
    // illuminant 2.0 gives 0.25, and over 0 it gives 0.
    for (int j = 0; j < n; ++j) out->values[j] = e[j] > 0.0f ? f->values[j] / e[j] : 0.0f;
    // A radiance factor is relative: analysed as counts, whose tristimulus values
    // are normalised to the equal-energy white.
    SpectralAnalysisRecord r{};
    // A null white is read as (0, 0, 0).
    const float w0 = white ? white[0] : 0.0f, w1 = white ? white[1] : 0.0f, w2 = white ? white[2] : 0.0f;
    // With fewer than three points SpectralAnalysis returns -1, and that status is passed on.
    const int analysed = SpectralAnalysis(out->wavelengths, out->values, n, 0, 0, w0, w1, w2, nullptr, nullptr, 0,
                                          nullptr, nullptr, 0, &r);
    if (analysed != 1) return analysed;
    // The tail order is XYZ, XYZ10, chromaticity, u'v', L*u*v*, L*a*b*, which is 3 + 3 + 3 + 2 + 3
    // + 3 = 17 floats.
    const float tail[17] = {r.XYZ[0],          r.XYZ[1],          r.XYZ[2],     r.XYZ10[0],   r.XYZ10[1],
                            r.XYZ10[2],        r.chromaticity[0], r.chromaticity[1], r.chromaticity[2], r.uvPrime[0],
                            r.uvPrime[1],      r.luv[0],          r.luv[1],     r.luv[2],     r.lab[0],
                            r.lab[1],          r.lab[2]};
    std::memcpy(out->tail, tail, sizeof tail);
    return 1;
}

// Runs the evaluation in order: D' from D and S3, the split of D into its reflected and
// fluorescent matrices, then a stimulus function and a radiance factor for each of the three. The
// first status other than 1 is returned at once, so the later stimulus and radianceFactor entries
// keep whatever they held before.
int DonaldsonMatrix_ComputeAnalysis(DonaldsonWorkspace* w) {
    if (!w) return -1;
    int status = DonaldsonMatrix_ComputeDprime(&w->D, &w->S3, &w->Dprime);
    if (status != 1) return status;
    DonaldsonMatrix_ConvertDtoDrDf(&w->D, &w->reflected, &w->fluorescent);
    // Index k selects the same slot in stimulus and radianceFactor: 0 for D, 1 for the reflected
    // part and 2 for the fluorescent part.
    const DonaldsonMatrix* parts[3] = {&w->D, &w->reflected, &w->fluorescent};
    const float white[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        status = DonaldsonMatrix_ComputeStimulusFunction_Fx(parts[k], &w->illuminant, nullptr, white, &w->stimulus[k]);
        if (status != 1) return status;
        status = DonaldsonMatrix_ComputeStimulusFunction_Betax(&w->stimulus[k], &w->illuminant, nullptr, white,
                                                               &w->radianceFactor[k]);
        if (status != 1) return status;
    }
    return 1;
}

}  // extern "C"
