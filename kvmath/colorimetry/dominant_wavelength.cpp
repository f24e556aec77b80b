#include "kvmath/cct.h"

#include "colorimetry/locus.h"

#include <algorithm>
#include <cmath>

namespace {

// The purple line joins the ends of the locus, 360 nm and 700 nm.
constexpr double kPurpleX = 0.17556, kPurpleY = 0.0053;
constexpr double kPurpleDx = 0.55913, kPurpleDy = 0.26001;
constexpr double kPurpleSlope = 0.46502602, kPurpleIntercept = -0.07633999;
constexpr double kPurpleMinX = 0.17556, kPurpleMaxX = 0.73469;

// Set only while the complementary (swapped) pass runs, so it recurses once.
bool g_complementaryPass = false;

struct Point {
    double x, y;
};

bool onChart(const Point& p) {
    const auto& f = kvmath::locus::fine();
    if (p.x < f.minX || p.x > f.maxX || p.y < f.minY || p.y > f.maxY) return false;
    return !(p.y < kPurpleSlope * p.x + kPurpleIntercept);
}

// True when the line from Q through P, continued beyond P, meets the purple line
// between its ends: P not above Q and the line not parallel to the purple line.
bool purpleLineCheck(const Point& p, const Point& q) {
    if (!(p.y <= q.y)) return false;
    const double dx = p.x - q.x, dy = p.y - q.y;
    const double norm = std::hypot(dx, dy) * std::hypot(kPurpleDx, kPurpleDy);
    if (norm == 0.0) return false;
    const double cosine = std::clamp((dx * kPurpleDx + dy * kPurpleDy) / norm, -1.0, 1.0);
    if (std::acos(cosine) == 0.0) return false;
    const double det = dx * kPurpleDy - dy * kPurpleDx;
    if (det == 0.0) return false;
    // p + s * (dx, dy) = purple start + r * purple direction
    const double s = ((kPurpleX - p.x) * kPurpleDy - (kPurpleY - p.y) * kPurpleDx) / det;
    const double x = p.x + s * dx;
    return x >= kPurpleMinX && x <= kPurpleMaxX;
}

int dominant(Point sample, Point white, float locusPoint[3], float* wavelength) {
    using kvmath::locus::fine;
    const auto& f = fine();
    *wavelength = 0.0f;
    locusPoint[0] = locusPoint[1] = locusPoint[2] = 0.0f;
    if (!onChart(sample)) return -1;
    if (!onChart(white)) return -2;

    if (purpleLineCheck(sample, white) && !g_complementaryPass) {
        g_complementaryPass = purpleLineCheck(white, sample);
        const int status = dominant(white, sample, locusPoint, wavelength);
        g_complementaryPass = false;
        *wavelength = -*wavelength;
        return status;
    }

    if (std::fabs(white.x - sample.x) < 1e-5) {
        sample.x -= 1e-5;
        white.x += 1e-5;
    }
    const double m = std::fabs(white.x - sample.x) <= 1e-19 ? 1e19 : (white.y - sample.y) / (white.x - sample.x);
    const double b = white.y - m * white.x;

    // From the sample away from the white to the edge of the chart.
    double x0, x1, y0, y1;
    if (white.x < sample.x) x0 = sample.x, x1 = f.maxX; else x0 = f.minX, x1 = sample.x;
    if (white.y < sample.y) y0 = sample.y, y1 = f.maxY; else y0 = f.minY, y1 = sample.y;
    x0 -= 0.001, x1 += 0.001, y0 -= 0.001, y1 += 0.001;

    int lo = -1, hi = -1;
    for (int i = 0; i < kvmath::locus::kFinePoints; ++i) {
        if (f.x[i] >= x0 && f.x[i] <= x1 && f.y[i] >= y0 && f.y[i] <= y1) {
            if (lo < 0) lo = i;
            hi = i;
        }
    }
    int k = 0;
    if (lo >= 0) {
        double best = INFINITY;
        const int end = hi > lo ? hi : lo + 1;
        for (int i = lo; i < end; ++i) {
            const double miss = std::fabs(m * f.x[i] + b - f.y[i]);
            if (miss < best) best = miss, k = i;
        }
    }

    double bestDistance = INFINITY;
    for (int j = std::max(k - 1, 0); j <= k && j <= kvmath::locus::kFinePoints - 2; ++j) {
        const double dx = f.x[j + 1] - f.x[j];
        const double s = std::fabs(dx) <= 1e-19 ? 1e19 : (f.y[j + 1] - f.y[j]) / dx;
        if (std::fabs(s - m) <= 1e-15) continue;
        const double c = f.y[j + 1] - s * f.x[j + 1];
        const double X = -(c - b) / (s - m);
        const double Y = s * X + c;
        const double distance = std::hypot(X - white.x, Y - white.y);
        if (distance < bestDistance) {
            bestDistance = distance;
            const double span = std::fabs(f.x[j] - f.x[j + 1]);
            const double fraction = span == 0.0 ? 0.0 : 0.1 * std::fabs(X - f.x[j]) / span;
            *wavelength = static_cast<float>(360.0 + 0.1 * j + fraction);
            locusPoint[0] = static_cast<float>(X);
            locusPoint[1] = static_cast<float>(Y);
        }
    }

    auto reset = [&](int code) {
        *wavelength = 0.0f;
        locusPoint[0] = locusPoint[1] = locusPoint[2] = 0.0f;
        return code;
    };
    if (!(*wavelength >= 360.0f && *wavelength <= 700.0f)) return reset(-90);
    if (!(locusPoint[0] >= f.minX && locusPoint[0] <= f.maxX)) return reset(-91);
    if (!(locusPoint[1] >= f.minY && locusPoint[1] <= f.maxY)) return reset(-92);
    return 1;
}

}  // namespace

extern "C" {

int DominantWavelength2(float sampleXy[2], float whiteXy[2], float locusPoint[3], float* wavelength) {
    if (!sampleXy || !whiteXy || !locusPoint || !wavelength) return -1;
    // Works on copies: the nudge of equal x values stays inside.
    return dominant(Point{sampleXy[0], sampleXy[1]}, Point{whiteXy[0], whiteXy[1]}, locusPoint, wavelength);
}

int DominantWavelength(float sampleXy[2], float whiteXy[2], float locusPoint[3], float* wavelength) {
    return DominantWavelength2(sampleXy, whiteXy, locusPoint, wavelength);
}

int DominantWavelengthExtended(float sampleXy[2], float whiteXy[2], float locusPoint[3], float* wavelength) {
    return DominantWavelength2(sampleXy, whiteXy, locusPoint, wavelength);
}

int ExcitationColorimetricPurity(PurityRecord* r) {
    if (!r) return 0;
    r->colorimetricPurity = 0.0f;
    const double ys = r->sampleY, yn = r->whiteY, yd = r->locusY;
    const double xs = r->sampleX, xn = r->whiteX, xd = r->locusX;
    const double dy = yd - yn, dx = xd - xn;
    if ((std::fabs(dy) < 1e-19 && std::fabs(dx) < 1e-19) || std::fabs(ys) < 1e-19) return 0;
    // Sample, white and locus point lie on one line: take the ratio along the
    // coordinate in which the locus point is farther from the white.
    const double pe = std::fabs(dy) >= std::fabs(dx) ? (ys - yn) / dy : (xs - xn) / dx;
    r->excitationPurity = static_cast<float>(pe);
    r->colorimetricPurity = static_cast<float>(pe * yd / ys);
    return 1;
}

}  // extern "C"
