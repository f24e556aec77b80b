/*
 * Computes f1', the mismatch of a detector's responsivity against a CIE 1931 reference curve.
 * f1primeCalculate checks the arguments and turns allocation failure into -2, then calls compute.
 * compute picks the reference and forms the overlap of the two ranges. It interpolates and
 * normalises the responsivity and the source onto that overlap, then scales the responsivity so
 * its source-weighted integral equals the reference's. Finally it divides the integrated absolute
 * difference by the reference integral. The source is the caller's when its range has at least 20
 * points, and CIE illuminant A otherwise.
 */
#include "kvmath/f1prime.h"

#include "colorimetry/cie_tables.h"
#include "kvmath/array_math.h"
#include "kvmath/cie_data.h"
#include "kvmath/interpolation.h"
#include "kvmath/spectral_arithmetic.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

struct Reference {
    std::vector<float> values;
    typ_wlinfo range;
};

// Type 0 is x-bar over 360-505 nm (146 values), type 1 is x-bar over 505-830 nm (326 values, both
// sharing 505), type 2 is y-bar, and any other type is z-bar, all at 1-nm steps.
Reference reference(int type) {
    using namespace kvmath::cie;
    switch (type) {
    case 0: return {std::vector<float>(kCmf1931[0], kCmf1931[0] + 146), {360, 505, 1}};
    case 1: return {std::vector<float>(kCmf1931[0] + 145, kCmf1931[0] + 471), {505, 830, 1}};
    case 2: return {std::vector<float>(kCmf1931[1], kCmf1931[1] + 471), {360, 830, 1}};
    default: return {std::vector<float>(kCmf1931[2], kCmf1931[2] + 471), {360, 830, 1}};
    }
}

// Trapezoid sum of a uniform spectrum times its step; `magnitude` takes |mean| of each interval.
double trapezoid(const std::vector<float>& v, int n, float step, bool magnitude) {
    double sum = 0.0;
    // The step is applied once at the end. Values 1, 3, 5 at step 2 give (2 + 4) * 2 = 12. With n
    // below 2 the result is 0.
    for (int i = 0; i + 1 < n; ++i) {
        const double mean = (static_cast<double>(v[static_cast<size_t>(i)]) + v[static_cast<size_t>(i) + 1]) / 2.0;
        sum += magnitude ? std::fabs(mean) : mean;
    }
    return sum * step;
}

// Integral of the product of two uniform spectra on their common grid.
int productIntegral(const float* a, const typ_wlinfo& ra, const float* b, const typ_wlinfo& rb, double* out) {
    std::vector<float> p(static_cast<size_t>(std::max(WLNumPts(&ra), WLNumPts(&rb))) + 1);
    typ_wlinfo rp{};
    if (MultiplySpectralFiles(a, &ra, b, &rb, p.data(), &rp) != 1) return -5;
    *out = trapezoid(p, WLNumPts(&rp), rp.step, false);
    return 1;
}

int compute(const float* responsivity, const typ_wlinfo& rr, int type, const float* source, const typ_wlinfo* sr,
            float* f1prime, typ_wlinfo* commonOut, int* warning) {
    Reference R = reference(type);
    *warning = 0;
    // Warning 1 means the responsivity starts after the reference does, and 2 means it ends before
    // the reference does; when both hold, 2 is kept because it is set second.
    if (rr.start > R.range.start) *warning = 1;
    if (rr.end < R.range.end) *warning = 2;
    // The common range is the overlap with a step of at least 1 nm. A responsivity over 380-780 nm
    // at 5 nm against type 2 gives 380-780 at 5; the same range at 0.5 nm gives a step of 1.
    const typ_wlinfo common{std::max(rr.start, R.range.start), std::min(rr.end, R.range.end), std::max(1.0f, rr.step)};
    *commonOut = common;
    const int n = WLNumPts(&common);
    if (n < 2) return -4;

    if (NormalizeArray(R.values.data(), static_cast<int>(R.values.size())) != 1) return -3;
    std::vector<float> s(static_cast<size_t>(n)), S(static_cast<size_t>(n));
    if (Interpolate(responsivity, &rr, s.data(), &common) != 1) return -4;
    if (NormalizeArray(s.data(), n) != 1) return -3;

    kvmath::cie::TableView a{};
    kvmath::cie::tableForCode(CIE_ILLUMINANT_A, &a);
    // This test matches the one in f1primeCalculate, which has already required such a source to
    // be non-null and to cover 360-830 nm.
    const bool own = sr && WLNumPts(sr) >= 20;
    if (Interpolate(own ? source : a.values, own ? sr : &a.range, S.data(), &common) != 1) return -4;
    if (NormalizeArray(S.data(), n) != 1) return -3;

    // L integrates reference times source and M integrates responsivity times source. Scaling s by
    // L/M makes the two equal, so L = 40 and M = 80 halve s. An M below 1e-14 gives -6.
    double L = 0, M = 0;
    if (productIntegral(R.values.data(), R.range, S.data(), common, &L) != 1) return -5;
    if (productIntegral(s.data(), common, S.data(), common, &M) != 1) return -5;
    if (M < 1e-14) return -6;
    if (MULTARRAYC(s.data(), n, static_cast<float>(L / M)) != 1) return -7;

    std::vector<float> d(static_cast<size_t>(std::max(n, static_cast<int>(R.values.size()))) + 1);
    typ_wlinfo rd{};
    if (SubtractSpectralFiles(s.data(), &common, R.values.data(), &R.range, d.data(), &rd) != 1) return -8;
    const double difference = trapezoid(d, WLNumPts(&rd), rd.step, true);
    // The reference is integrated over its whole 1-nm table, not only over the common range, so a
    // responsivity that falls short of the reference raises f1' through both terms.
    const double refIntegral = trapezoid(R.values, static_cast<int>(R.values.size()), 1.0f, false);
    if (refIntegral < 1e-14) return -6;
    *f1prime = static_cast<float>(difference / refIntegral);
    return 1;
}

}  // namespace

extern "C" int f1primeCalculate(const float* responsivity, const typ_wlinfo* responsivityRange, int type,
                                const float* source, const typ_wlinfo* sourceRange, float* f1prime,
                                typ_wlinfo* commonRange, int* warning) {
    // Null outputs are rejected before anything is written. After that, the outputs are reset so
    // every failure leaves f1' at 0.
    if (!f1prime || !commonRange || !warning) return -1;
    *f1prime = 0.0f;
    *commonRange = typ_wlinfo{0, 0, 0};
    *warning = 0;
    // Type must be 0 to 3, and a source with 20 or more points must cover 360-830 nm or the result
    // is -20. The responsivity needs at least four points or the result is -4.
    if (type < 0 || type > 3) return -1;
    if (sourceRange && WLNumPts(sourceRange) >= 20) {
        if (!source || sourceRange->start > 360.0f || sourceRange->end < 830.0f) return -20;
    }
    if (!responsivity || !responsivityRange || WLNumPts(responsivityRange) < 4) return -4;
    try {
        return compute(responsivity, *responsivityRange, type, source, sourceRange, f1prime, commonRange, warning);
    } catch (const std::bad_alloc&) {
        *f1prime = 0.0f;
        return -2;
    }
}
