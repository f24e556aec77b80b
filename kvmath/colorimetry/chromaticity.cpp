/*
 * Converts between colour coordinates: XYZ to xyz, 1960 uv and 1976 u'v', and xy to and from u'v'.
 * It also gives L*u*v* and L*a*b* against a white, 1976 and CIEDE2000 colour differences, CIE
 * chart outlines, plane and spherical coordinates, and angle units. Array forms return -1 on a
 * null pointer or a zero denominator and leave the output unwritten; single-value forms return 0
 * instead. ucsDenominator and xyDenominator hold the shared X + 15Y + 3Z and -2x + 12y + 3.
 */
#include "kvmath/chromaticity.h"

#include "colorimetry/cie_tables.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The ratio a / d, or no value when the denominator is exactly 0.
bool ratio(double a, double d, float* out) {
    if (d == 0.0) return false;
    *out = static_cast<float>(a / d);
    return true;
}

// Single-value forms cannot report failure, so a zero denominator gives 0.0f.
float ratioOrZero(double a, double d) { return d == 0.0 ? 0.0f : static_cast<float>(a / d); }

double ucsDenominator(const float XYZ[3]) {
    return static_cast<double>(XYZ[0]) + 15.0 * XYZ[1] + 3.0 * XYZ[2];
}

// With d from this function, u = 4x / d, v = 6y / d and v' = 9y / d. For x = y = 0.3, d = 6, u =
// 0.2 and v = 0.3.
double xyDenominator(double x, double y) { return -2.0 * x + 12.0 * y + 3.0; }

// NaN, negative and zero radii all fail this test.
bool radiusInRange(float r) { return r >= 1e-8f && r <= 1e8f; }

// At the 0.008856 threshold, compared in float, the cube root and the linear segment both give
// about 0.2069.
double labF(double t) { return static_cast<float>(t) >= 0.008856f ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

// Only the radius is examined. r = 0 zeroes the non-null outputs; an in-range r returns 1 and
// leaves them untouched; any other r returns 0.
int radiusOnly(float r, float* a, float* b, float* c) {
    if (r == 0.0f) {
        if (a) *a = 0.0f;
        if (b) *b = 0.0f;
        if (c) *c = 0.0f;
        return 1;
    }
    return radiusInRange(r) ? 1 : 0;
}

}  // namespace

extern "C" {

int TristimulusXYZTOCIE1931xyz(const float XYZ[3], float xyz[3]) {
    if (!XYZ || !xyz) return -1;
    // A sum within 1e-15 of 0 is rejected. XYZ (1, 2, 1) sums to 4 and gives (0.25, 0.5, 0.25).
    const double sum = static_cast<double>(XYZ[0]) + XYZ[1] + XYZ[2];
    if (std::fabs(sum) <= 1e-15) return -1;
    for (int i = 0; i < 3; ++i) xyz[i] = static_cast<float>(XYZ[i] / sum);
    return 1;
}

int TristimulusXYZToCIE1960uv(const float XYZ[3], float uv[2]) {
    if (!XYZ || !uv) return -1;
    // XYZ (1, 2, 1) gives d = 34, u ≈ 0.1176 and v ≈ 0.3529. The result of ratio is ignored
    // because d has already been tested.
    const double d = ucsDenominator(XYZ);
    if (d == 0.0) return -1;
    ratio(4.0 * XYZ[0], d, &uv[0]);
    ratio(6.0 * XYZ[1], d, &uv[1]);
    return 1;
}

int TristimulusXYZToUCS1976uv(const float XYZ[3], float uv[2]) {
    if (!XYZ || !uv) return -1;
    const double d = ucsDenominator(XYZ);
    if (d == 0.0) return -1;
    // u' equals the 1960 u; only v' uses 9Y, so (1, 2, 1) gives v' ≈ 0.5294.
    ratio(4.0 * XYZ[0], d, &uv[0]);
    ratio(9.0 * XYZ[1], d, &uv[1]);
    return 1;
}

int UCS1976uvToCIE1931xy(const float uv[2], float xyz[3]) {
    if (!uv || !xyz) return -1;
    // This inverts the u'v' mapping. u' = 0.2 and v' = 0.45 give d = 18 and x = y = 0.3.
    const double d = 18.0 * uv[0] - 48.0 * uv[1] + 36.0;
    if (d == 0.0) return -1;
    ratio(27.0 * uv[0], d, &xyz[0]);
    ratio(12.0 * uv[1], d, &xyz[1]);
    // The third entry is set to 0 and is not derived from x and y.
    xyz[2] = 0.0f;
    return 1;
}

int CIE1931xyToUCS1976uv(const float xy[2], float uv[2]) {
    if (!xy || !uv) return -1;
    const double d = xyDenominator(xy[0], xy[1]);
    if (d == 0.0) return -1;
    ratio(4.0 * xy[0], d, &uv[0]);
    ratio(9.0 * xy[1], d, &uv[1]);
    return 1;
}

int CIE1931xyToUCS1960uv(const float xy[2], float uv[2]) {
    if (!xy || !uv) return -1;
    const double d = xyDenominator(xy[0], xy[1]);
    if (d == 0.0) return -1;
    ratio(4.0 * xy[0], d, &uv[0]);
    ratio(6.0 * xy[1], d, &uv[1]);
    return 1;
}

float TRISTIMULUSXYZ_TO_CIE1931X(float X, float Y, float Z) { return ratioOrZero(X, static_cast<double>(X) + Y + Z); }
float TRISTIMULUSXYZ_TO_CIE1931Y(float X, float Y, float Z) { return ratioOrZero(Y, static_cast<double>(X) + Y + Z); }
float TRISTIMULUSXYZ_TO_CIE1931Z(float X, float Y, float Z) { return ratioOrZero(Z, static_cast<double>(X) + Y + Z); }
float TRISTIMULUSXYZ_TO_CIE1960U(float X, float Y, float Z) {
    const float XYZ[3] = {X, Y, Z};
    return ratioOrZero(4.0 * X, ucsDenominator(XYZ));
}
// u' and u share the formula 4X / (X + 15Y + 3Z), so the 1976 form forwards to the 1960 one.
float TRISTIMULUSXYZ_TO_UCS1976U(float X, float Y, float Z) { return TRISTIMULUSXYZ_TO_CIE1960U(X, Y, Z); }
float TRISTIMULUSXYZ_TO_CIE1960V(float X, float Y, float Z) {
    const float XYZ[3] = {X, Y, Z};
    return ratioOrZero(6.0 * Y, ucsDenominator(XYZ));
}
float TRISTIMULUSXYZ_TO_UCS1976V(float X, float Y, float Z) {
    const float XYZ[3] = {X, Y, Z};
    return ratioOrZero(9.0 * Y, ucsDenominator(XYZ));
}
float UCS1976UV_TO_CIE1931X(float u, float v) { return ratioOrZero(27.0 * u, 18.0 * u - 48.0 * v + 36.0); }
float UCS1976UV_TO_CIE1931Y(float u, float v) { return ratioOrZero(12.0 * v, 18.0 * u - 48.0 * v + 36.0); }
float CIE1931XY_TO_UCS1960U(float x, float y) { return ratioOrZero(4.0 * x, xyDenominator(x, y)); }
float CIE1931XY_TO_UCS1976U(float x, float y) { return CIE1931XY_TO_UCS1960U(x, y); }
float CIE1931XY_TO_UCS1960V(float x, float y) { return ratioOrZero(6.0 * y, xyDenominator(x, y)); }
float CIE1931XY_TO_UCS1976V(float x, float y) { return ratioOrZero(9.0 * y, xyDenominator(x, y)); }

int CalculateCIE1976Luv(const float XYZ[3], const float uv[2], const float whiteXYZ[3], const float whiteUv[2],
                        float Luv[3]) {
    // Luv is zeroed before the other checks, so every later failure leaves (0, 0, 0).
    if (!Luv) return -1;
    Luv[0] = Luv[1] = Luv[2] = 0.0f;
    if (!XYZ || !uv || !whiteXYZ || !whiteUv) return -1;
    if (whiteXYZ[1] < 1e-15f) return -1;
    // The branch test is made on the float value: Y = 0.008856 stays linear.
    const double Y = XYZ[1];
    // L* comes from the sample's Y as given and is not divided by the white's Y. Y = 1 gives 100,
    // and Y = 0.008856 gives about 8.0. u* and v* scale the uv offset from the white by 13 L*.
    const double L = XYZ[1] > 0.008856f ? 116.0 * std::cbrt(Y) - 16.0 : 903.3 * Y;
    Luv[0] = static_cast<float>(L);
    Luv[1] = static_cast<float>(13.0 * L * (static_cast<double>(uv[0]) - whiteUv[0]));
    Luv[2] = static_cast<float>(13.0 * L * (static_cast<double>(uv[1]) - whiteUv[1]));
    return 1;
}

int CalculateCIE1976Lab(const float XYZ[3], const float uv[2], const float whiteXYZ[3], const float whiteUv[2],
                        float Lab[3]) {
    if (!Lab) return -1;
    Lab[0] = Lab[1] = Lab[2] = 0.0f;
    if (!XYZ || !uv || !whiteXYZ || !whiteUv) return -1;
    // Each component of the white must be at least 1e-15, because each one divides.
    if (whiteXYZ[0] < 1e-15f || whiteXYZ[1] < 1e-15f || whiteXYZ[2] < 1e-15f) return -1;
    // The sample's X and Z are scaled by the white's ratios to its Y; Y is used as it is.
    const double fX = labF(XYZ[0] / (static_cast<double>(whiteXYZ[0]) / whiteXYZ[1]));
    // If the sample's scaled X and Z equal its Y, then a* = b* = 0; Y = 1 gives L* = 100.
    const double fY = labF(XYZ[1]);
    const double fZ = labF(XYZ[2] / (static_cast<double>(whiteXYZ[2]) / whiteXYZ[1]));
    Lab[0] = static_cast<float>(116.0 * fY - 16.0);
    Lab[1] = static_cast<float>(500.0 * (fX - fY));
    Lab[2] = static_cast<float>(200.0 * (fY - fZ));
    return 1;
}

float CalculateDeltaE(const typ_Lab* first, const typ_Lab* second) {
    // Euclidean 1976 difference: (50, 0, 0) against (53, 4, 0) gives 5. A null input gives 0.
    if (!first || !second) return 0.0f;
    const double dL = static_cast<double>(first->L) - second->L;
    const double da = static_cast<double>(first->a) - second->a;
    const double db = static_cast<double>(first->b) - second->b;
    return static_cast<float>(std::sqrt(dL * dL + da * da + db * db));
}

int GetDeltaE(float L1, float a1, float b1, float L2, float a2, float b2, float* deltaE) {
    const double deg = kPi / 180.0;
    // CIEDE2000 with kL = kC = kH = 1. a* is stretched by 1 + G to get C' and h'. The lightness,
    // chroma and hue differences are then divided by SL, SC and SH, and RT couples chroma with
    // hue. deltaE is written only when non-null.
    const double C1 = std::hypot(static_cast<double>(a1), b1), C2 = std::hypot(static_cast<double>(a2), b2);
    const double Cbar7 = std::pow((C1 + C2) / 2.0, 7.0);
    const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + std::pow(25.0, 7.0))));
    const double a1p = (1.0 + G) * a1, a2p = (1.0 + G) * a2;
    const double C1p = std::hypot(a1p, static_cast<double>(b1)), C2p = std::hypot(a2p, static_cast<double>(b2));
    // Hue lies in [0, 2 pi), and is taken as 0 for a neutral colour.
    auto hue = [](double b, double a) {
        if (a == 0.0 && b == 0.0) return 0.0;
        const double h = std::atan2(b, a);
        return h < 0.0 ? h + 2.0 * kPi : h;
    };
    const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);

    const double dLp = static_cast<double>(L2) - L1;
    const double dCp = C2p - C1p;
    double dhp = 0.0;
    // When either chroma is 0 the hue difference stays 0, so only lightness and chroma count.
    if (C1p * C2p != 0.0) {
        dhp = h2p - h1p;
        if (dhp > kPi) dhp -= 2.0 * kPi;
        if (dhp < -kPi) dhp += 2.0 * kPi;
    }
    const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(dhp / 2.0);

    const double Lbarp = (static_cast<double>(L1) + L2) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;
    double hbarp = h1p + h2p;
    // The mean hue takes the shorter arc: 350 and 10 degrees average to 0, not 180. With a zero
    // chroma the sum is kept undivided.
    if (C1p * C2p != 0.0) {
        if (std::fabs(h1p - h2p) <= kPi)
            hbarp /= 2.0;
        else if (h1p + h2p < 2.0 * kPi)
            hbarp = (hbarp + 2.0 * kPi) / 2.0;
        else
            hbarp = (hbarp - 2.0 * kPi) / 2.0;
    }
    const double T = 1.0 - 0.17 * std::cos(hbarp - 30.0 * deg) + 0.24 * std::cos(2.0 * hbarp) +
                     0.32 * std::cos(3.0 * hbarp + 6.0 * deg) - 0.20 * std::cos(4.0 * hbarp - 63.0 * deg);
    // dTheta peaks at 30 degrees for a mean hue of 275 degrees.
    const double dTheta = 30.0 * deg * std::exp(-std::pow((hbarp / deg - 275.0) / 25.0, 2.0));
    const double Cbarp7 = std::pow(Cbarp, 7.0);
    const double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + std::pow(25.0, 7.0)));
    const double l50 = (Lbarp - 50.0) * (Lbarp - 50.0);
    const double SL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double RT = -std::sin(2.0 * dTheta) * RC;
    const double tL = dLp / SL, tC = dCp / SC, tH = dHp / SH;
    if (deltaE) *deltaE = static_cast<float>(std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH));
    return 1;
}

int GetCIEUCSChartData(int kind, float* x, float* y, typ_wlinfo* range) {
    using namespace kvmath::cie;
    const float* xs = nullptr;
    const float* ys = nullptr;
    int count = 0;
    typ_wlinfo wl{};
    // kind 0 gives the 1931 outline over 360-700 nm; kind 1 gives the 1964 outline over 360-830
    // nm. x and y must hold CIE1931_CHART_POINTS or CIE1964_CHART_POINTS floats, and any other
    // kind returns -1 without writing anything.
    if (kind == 0) {
        xs = kCie1931Chart[0], ys = kCie1931Chart[1], count = CIE1931_CHART_POINTS, wl = {360, 700, 1};
    } else if (kind == 1) {
        xs = kCie1964Chart[0], ys = kCie1964Chart[1], count = CIE1964_CHART_POINTS, wl = {360, 830, 1};
    } else {
        return -1;
    }
    if (x) std::memcpy(x, xs, static_cast<size_t>(count) * sizeof(float));
    if (y) std::memcpy(y, ys, static_cast<size_t>(count) * sizeof(float));
    if (range) *range = wl;
    return 1;
}

typ_wlinfo GetCIE1931ChartWL(void) { return typ_wlinfo{360.0f, 700.0f, 1.0f}; }

CIEChartPoint GetCIE1931ChartValue(int index) {
    // An out-of-range index gives an all-zero point; the third field is always 0.
    if (index < 0 || index >= CIE1931_CHART_POINTS) return CIEChartPoint{0, 0, 0};
    return CIEChartPoint{kvmath::cie::kCie1931Chart[0][index], kvmath::cie::kCie1931Chart[1][index], 0.0f};
}

int CartesianToPolar(float x, float y, float z, float* r, float* theta, float* zOut) {
    // There is no range check: this always returns 1 and copies z.
    if (r) *r = std::sqrt(x * x + y * y);
    if (theta) *theta = std::atan2(y, x);
    if (zOut) *zOut = z;
    return 1;
}

int POLARTOCARTESIAN(float r, float theta, float z, float* x, float* y, float* zOut) {
    // r = 0 zeroes z too, whereas the general case copies z. An out-of-range r returns 0 with
    // nothing written.
    if (r == 0.0f) {
        if (x) *x = 0.0f;
        if (y) *y = 0.0f;
        if (zOut) *zOut = 0.0f;
        return 1;
    }
    if (!radiusInRange(r)) return 0;
    if (x) *x = r * std::cos(theta);
    if (y) *y = r * std::sin(theta);
    if (zOut) *zOut = z;
    return 1;
}

int CARTESIANTOSPHERICAL(float x, float y, float z, float* r, float* phi, float* theta) {
    const float radius = std::sqrt(x * x + y * y + z * z);
    // r is written before the range check, so it is reported even when 0 is returned, as for the
    // origin.
    if (r) *r = radius;
    if (!radiusInRange(radius)) return 0;
    // acos of a ratio that rounding can push past 1; the azimuth keeps the sign
    // of y and is 0 on the z axis.
    float c = z / radius;
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    if (theta) *theta = std::acos(c);
    if (phi) *phi = std::atan2(y, x);
    return 1;
}

int SPHERICALTOCARTESIAN(float r, float phi, float theta, float* x, float* y, float* z) {
    if (r == 0.0f) {
        if (x) *x = 0.0f;
        if (y) *y = 0.0f;
        if (z) *z = 0.0f;
        return 1;
    }
    if (!radiusInRange(r)) return 0;
    if (x) *x = r * std::sin(theta) * std::cos(phi);
    if (y) *y = r * std::sin(theta) * std::sin(phi);
    if (z) *z = r * std::cos(theta);
    return 1;
}

// The angle arguments are ignored; only radiusOnly decides.
int SPHERICALTOPOLAR(float r, float, float, float* outA, float* outB, float* outC) {
    return radiusOnly(r, outA, outB, outC);
}

int POLARTOSPHERICAL(float r, float, float, float* outA, float* outB, float* outC) {
    return radiusOnly(r, outA, outB, outC);
}

float DEGREETORADIAN(float degrees) {
    // fmod removes whole turns towards 0 and keeps the sign, exactly.
    const float reduced = std::fmod(degrees, 360.0f);
    // 450 reduces to 90 and gives pi/2; -450 gives -pi/2.
    return static_cast<float>(reduced * (kPi / 180.0));
}

float RADIANTODEGREE(float radians) {
    // 7 rad reduces to about 0.7168 and gives about 41.07 degrees.
    const double reduced = std::fmod(static_cast<double>(radians), 2.0 * kPi);
    return static_cast<float>(reduced * (180.0 / kPi));
}

int FORMATDEGREEMINUTESEC(float degrees, int* deg, int* min, int* sec) {
    // Angles whose whole degrees do not fit an int (or NaN) format as 0 0 0.
    if (!(std::fabs(degrees) < 2.0e9f)) degrees = 0.0f;
    // Each part truncates towards 0, so a negative angle gives negative parts: 12.75 yields 12,
    // 45, 0, and -12.75 yields -12, -45, 0.
    const int d = static_cast<int>(degrees);
    const float minutes = (degrees - static_cast<float>(d)) * 60.0f;
    const int m = static_cast<int>(minutes);
    const int s = static_cast<int>((minutes - static_cast<float>(m)) * 60.0f);
    if (deg) *deg = d;
    if (min) *min = m;
    if (sec) *sec = s;
    return 1;
}

}  // extern "C"
