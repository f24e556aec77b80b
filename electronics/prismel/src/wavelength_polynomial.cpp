/*
 * Turns pixel numbers into wavelengths with a polynomial of up to fourth degree, fills a caller's
 * array with one wavelength per pixel, and resamples a measured curve onto an even grid by local
 * Lagrange interpolation. CWavelengthPolynomial keeps the coefficients, first pixel and count
 * given to its setters. Compute and GetWavelengthRange read these values, and IsValid checks them
 * through GetWavelengthRange. CResampler holds borrowed input and output pointers plus a grid;
 * each change of start, end or step goes through UpdateCount, and Resample walks that grid.
 * PolynomialOrdinals pairs the methods of both classes with fixed ordinals and names.
 */
#include "prismel/wavelength_polynomial.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "ordinal_thunks.h"
#include "prismel/library.h"

CWavelengthPolynomial::CWavelengthPolynomial()
    : output(nullptr), c0(300.0), c1(3.0), c2(0.0), c3(0.0), c4(0.0), firstPixel(1), pixelCount(256) {}

CWavelengthPolynomial::~CWavelengthPolynomial() = default;

int CWavelengthPolynomial::SetCoefficients(double a0, double a1, double a2, double a3, double a4) {
    c0 = a0;
    c1 = a1;
    c2 = a2;
    c3 = a3;
    c4 = a4;
    return 0;
}
int CWavelengthPolynomial::SetCoefficients(const double (&c)[5]) { return SetCoefficients(c[0], c[1], c[2], c[3], c[4]); }
// The four-coefficient forms set c4 to zero, so a value from an earlier five-term call is not
// carried over.
int CWavelengthPolynomial::SetCoefficients(double a0, double a1, double a2, double a3) {
    return SetCoefficients(a0, a1, a2, a3, 0.0);
}
int CWavelengthPolynomial::SetCoefficients(const double (&c)[4]) { return SetCoefficients(c[0], c[1], c[2], c[3], 0.0); }

// A null pointer is refused with -3 and the earlier pointer stays. The array is not owned and must
// hold pixelCount doubles when Compute runs.
int CWavelengthPolynomial::SetOutput(double* out) {
    if (!out) return -3;
    output = out;
    return 0;
}
// Neither setter checks its value. Compute and GetWavelengthRange refuse a first pixel other than
// 0 or 1, and a count of zero or less makes Compute write nothing.
int CWavelengthPolynomial::SetFirstPixel(int first) {
    firstPixel = first;
    return 0;
}
int CWavelengthPolynomial::SetPixelCount(int count) {
    pixelCount = count;
    return 0;
}

// Each power is multiplied out term by term; with c0=300, c1=3 and the rest zero, pixel 10 gives
// 330.
double CWavelengthPolynomial::wavelength(int pixel) const {
    const double p = pixel;
    return c0 + c1 * p + c2 * p * p + c3 * p * p * p + c4 * p * p * p * p;
}

// Returns -1 without an output array and -2 for a first pixel other than 0 or 1; nothing is
// written in either case.
int CWavelengthPolynomial::Compute() {
    if (!output) return -1;
    if (firstPixel != 0 && firstPixel != 1) return -2;
    for (int k = 0; k < pixelCount; ++k) {
        const double w = wavelength(firstPixel + k);
        // A falling polynomial fills from the end, so the array always ascends.
        if (c1 >= 0) {
            output[k] = w;
        } else {
            // Only the sign of c1 picks the direction. With c1=-2 and pixelCount 4, the first
            // pixel lands in output[3] and the last in output[0].
            output[pixelCount - 1 - k] = w;
        }
    }
    return 0;
}

// Both ends come from the first and last pixel only, ordered by the sign of c1. Either pointer may
// be null, and a bad first pixel returns false before anything is written.
bool CWavelengthPolynomial::GetWavelengthRange(double* lowest, double* highest) {
    if (firstPixel != 0 && firstPixel != 1) return false;
    const double first = wavelength(firstPixel);
    const double last = wavelength(firstPixel + pixelCount - 1);
    const double lo = c1 >= 0 ? first : last;
    const double hi = c1 >= 0 ? last : first;
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
    return true;
}

bool CWavelengthPolynomial::IsValid() {
    // The identity polynomial, where the wavelength equals the pixel number, is accepted before
    // any range test.
    if (c0 == 0 && c1 == 1 && c2 == 0 && c3 == 0 && c4 == 0) return true;
    // Each test is a negated in-range check, so a NaN coefficient fails it.
    if (!(c0 >= 150 && c0 <= 3000)) return false;
    if (!(std::fabs(c1) >= 0.01 && std::fabs(c1) <= 20)) return false;
    if (!(std::fabs(c2) < 1 && std::fabs(c3) < 1 && std::fabs(c4) < 1)) return false;
    double lo = 0, hi = 0;
    if (!GetWavelengthRange(&lo, &hi)) return false;
    // Both end wavelengths must lie in 150..3500, and the upper one must be strictly above 150.
    return lo >= 150 && lo <= 3500 && hi > 150 && hi <= 3500;
}

CResampler::CResampler()
    : xIn(nullptr),
      yIn(nullptr),
      xOut(nullptr),
      yOut(nullptr),
      method(1),
      order(3),
      start(350.0),
      end(1000.0),
      step(1.0),
      outCount(0),
      inCount(0),
      maxValue(DBL_MAX) {
    // The default grid gives (1000-350)/1 + 1 + 0.5 = 651.5, cut to 651 points. The maxValue of
    // DBL_MAX leaves results unclipped.
    UpdateCount();
}

CResampler::~CResampler() = default;

// The pointers are borrowed. Resample treats a count of zero or less as no input.
int CResampler::SetInput(double* x, double* y, int count) {
    if (!x || !y) return -1;
    xIn = x;
    yIn = y;
    inCount = count;
    return 0;
}

// Null is refused with -2 and the earlier pointers stay. Both arrays must hold outCount values
// when Resample runs.
int CResampler::SetOutput(double* x, double* y) {
    if (!x || !y) return -2;
    xOut = x;
    yOut = y;
    return 0;
}

int CResampler::SetOrder(int o) {
    // Any order other than 3 becomes 2. The method is reset to 1, the only one Resample accepts.
    order = o == 3 ? 3 : 2;
    method = 1;
    return 0;
}

int CResampler::SetMaxValue(double v) {
    maxValue = v;
    return 0;
}

int CResampler::UpdateCount() {
    if (!(step > 0)) return -1;
    // Adding 0.5 before the truncating cast rounds to the nearest count, so a span of 649.9999
    // steps still gives 651. A zero, negative or NaN step returns -1 and leaves outCount
    // unchanged.
    const double n = (end - start) / step + 1 + 0.5;
    // A count that an int cannot hold is no grid.
    if (!(n > INT_MIN && n < INT_MAX)) return -1;
    outCount = static_cast<int>(n);
    return outCount;
}

int CResampler::SetRange(double s, double e, double st) {
    // A reversed range or a non-positive step gives -1, and a span that IsNearlyIntegral rejects
    // gives -2; neither changes anything. On success the new point count is returned.
    if (s > e || !(st > 0)) return -1;
    if (!IsNearlyIntegral((e - s) / st, 0.001, nullptr)) return -2;
    start = s;
    end = e;
    step = st;
    return UpdateCount();
}

int CResampler::SetRangeSnapped(double s, double e) {
    // Uses the current step, so a new step must be set first. At step 2, s=351 gives
    // round(175.5)*2=352 and e=999 gives trunc(499.5)*2=998, which makes 324 points.
    start = std::round(s / step) * step;  // halves away from zero
    end = std::trunc(e / step) * step;
    UpdateCount();
    return 0;
}

int CResampler::SetStep(double st) {
    // The step is stored unchecked. If UpdateCount refuses it, outCount keeps its previous value.
    step = st;
    UpdateCount();
    return 0;
}

int CResampler::GetRange(double* s, double* e) {
    if (s) *s = start;
    if (e) *e = end;
    return 0;
}

double CResampler::GetStep() { return step; }

// Needs xIn in ascending order. Starting at from works because Resample asks for ascending x and
// passes back the last answer. With x=400.9 between 400.2 and 401.1, both truncated distances are
// 0, and the tie goes to the upper sample. An x past the last sample, or an inCount of 1, returns
// inCount-1.
int CResampler::nearest(double x, int from) const {
    for (int j = from > 1 ? from : 1; j < inCount; ++j) {
        if (x < xIn[j]) {
            // Distances compared in whole units, as the calibration files were made.
            const double below = std::fabs(std::trunc(x - xIn[j - 1]));
            const double above = std::fabs(std::trunc(x - xIn[j]));
            return below < above ? j - 1 : j;
        }
    }
    return inCount - 1;
}

int CResampler::Resample() {
    if (method != 1 || !xOut || !yOut) return -1;
    // Missing input is not an error: every grid point still gets its x, and y is 0 before the
    // clamp.
    const int n = inCount > 0 && xIn && yIn ? inCount : 0;
    // This is the reach on each side of the nearest sample: order 3 uses up to five points, order
    // 2 up to three.
    const int half = order == 3 ? 2 : 1;
    int found = 0;
    for (int i = 0; i < outCount; ++i) {
        const double x = i * step + start;
        xOut[i] = x;
        double y = 0.0;
        if (n > 0) {
            found = nearest(x, found);
            // The window is clipped at both ends of the input. With order 2 and found=0 it spans
            // samples 0 and 1, so the result is linear.
            const int lo = found - half > 0 ? found - half : 0;
            const int hi = found + half < n - 1 ? found + half : n - 1;
            // Each sample's y is weighted by the product of (x - xIn[k]) / (xIn[l] - xIn[k]) over
            // the other window points, which is 1 at its own x and 0 at the others. The x values
            // in a window must be distinct.
            for (int l = lo; l <= hi; ++l) {
                double term = yIn[l];
                for (int k = lo; k <= hi; ++k)
                    if (k != l) term *= (x - xIn[k]) / (xIn[l] - xIn[k]);
                y += term;
            }
        }
        // Only values above maxValue are clipped. A NaN fails the comparison and is stored as
        // maxValue.
        yOut[i] = y < maxValue ? y : maxValue;
    }
    return 0;
}

namespace prismel {

OrdinalSpan PolynomialOrdinals() {
    using W = CWavelengthPolynomial;
    using R = CResampler;
    // Each entry pairs an ordinal and a name with a thunk, and the static_casts pick one
    // SetCoefficients overload per entry. The array is static, so its storage lasts for the whole
    // program.
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(79, "CWavelengthPolynomial::CWavelengthPolynomial", Construct<W>),
        PRISMEL_PLAIN(101, "CWavelengthPolynomial::~CWavelengthPolynomial", Destroy<W>),
        PRISMEL_MEMBER(735, "CWavelengthPolynomial::SetCoefficients(c0..c4)",
                       static_cast<int (W::*)(double, double, double, double, double)>(&W::SetCoefficients)),
        PRISMEL_MEMBER(736, "CWavelengthPolynomial::SetCoefficients(const double[5])",
                       static_cast<int (W::*)(const double (&)[5])>(&W::SetCoefficients)),
        PRISMEL_MEMBER(328, "CWavelengthPolynomial::SetCoefficients(c0..c3)",
                       static_cast<int (W::*)(double, double, double, double)>(&W::SetCoefficients)),
        PRISMEL_MEMBER(329, "CWavelengthPolynomial::SetCoefficients(const double[4])",
                       static_cast<int (W::*)(const double (&)[4])>(&W::SetCoefficients)),
        PRISMEL_MEMBER(343, "CWavelengthPolynomial::SetOutput", &W::SetOutput),
        PRISMEL_MEMBER(363, "CWavelengthPolynomial::SetFirstPixel", &W::SetFirstPixel),
        PRISMEL_MEMBER(360, "CWavelengthPolynomial::SetPixelCount", &W::SetPixelCount),
        PRISMEL_MEMBER(265, "CWavelengthPolynomial::Compute", &W::Compute),
        PRISMEL_MEMBER(264, "CWavelengthPolynomial::GetWavelengthRange", &W::GetWavelengthRange),
        PRISMEL_MEMBER(630, "CWavelengthPolynomial::IsValid", &W::IsValid),
        PRISMEL_PLAIN(58, "CResampler::CResampler", Construct<R>),
        PRISMEL_PLAIN(89, "CResampler::~CResampler", Destroy<R>),
        PRISMEL_MEMBER(355, "CResampler::SetInput", &R::SetInput),
        PRISMEL_MEMBER(350, "CResampler::SetOutput", &R::SetOutput),
        PRISMEL_MEMBER(349, "CResampler::SetOrder", &R::SetOrder),
        PRISMEL_MEMBER(351, "CResampler::SetMaxValue", &R::SetMaxValue),
        PRISMEL_MEMBER(353, "CResampler::SetRange", &R::SetRange),
        PRISMEL_MEMBER(352, "CResampler::SetRangeSnapped", &R::SetRangeSnapped),
        PRISMEL_MEMBER(354, "CResampler::SetStep", &R::SetStep),
        PRISMEL_MEMBER(230, "CResampler::GetRange", &R::GetRange),
        PRISMEL_MEMBER(231, "CResampler::GetStep", &R::GetStep),
        PRISMEL_MEMBER(229, "CResampler::UpdateCount", &R::UpdateCount),
        PRISMEL_MEMBER(177, "CResampler::Resample", &R::Resample),
    };
    return entries;
}

}  // namespace prismel
