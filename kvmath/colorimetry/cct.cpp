#include "kvmath/cct.h"

#include "colorimetry/cie_tables.h"
#include "colorimetry/planck_tables.h"

#include <array>
#include <cmath>

namespace kvmath::cct {
namespace {

constexpr int kRows = 801;  // 0..800 mired

PlanckTables buildTables() {
    using namespace kvmath::cie;
    constexpr double c2 = 1.4388e-2;  // m K
    PlanckTables p{};
    // Row 0 is the limit T -> infinity.
    p.mired[0] = 0.0, p.u[0] = 0.18006, p.v[0] = 0.26352, p.t[0] = -0.24341;
    for (int m = 1; m < kRows; ++m) {
        const double T = 1e6 / m;
        double X = 0, Y = 0, Z = 0, dX = 0, dY = 0, dZ = 0;
        for (int i = 0; i < 471; ++i) {
            const double lambda = (360.0 + i) * 1e-9;
            const double x = c2 / (lambda * T);
            const double em1 = std::expm1(x);
            const double M = 1.0 / (std::pow(lambda, 5) * em1);
            // dM/dT of Planck's law, for the slope of the locus
            const double dM = M * (x / T) * (em1 + 1.0) / em1;
            X += M * kCmf1931[0][i], Y += M * kCmf1931[1][i], Z += M * kCmf1931[2][i];
            dX += dM * kCmf1931[0][i], dY += dM * kCmf1931[1][i], dZ += dM * kCmf1931[2][i];
        }
        const double D = X + 15 * Y + 3 * Z, dD = dX + 15 * dY + 3 * dZ;
        const double du = 4 * (dX * D - X * dD) / (D * D);
        const double dv = 6 * (dY * D - Y * dD) / (D * D);
        p.mired[m] = m;
        p.u[m] = 4 * X / D;
        p.v[m] = 6 * Y / D;
        p.t[m] = -du / dv;  // the normal to the locus in the uv plane
    }
    return p;
}

}  // namespace

const PlanckTables& planck() {
    static const PlanckTables tables = buildTables();
    return tables;
}
}  // namespace kvmath::cct

extern "C" int CCTCalculate(const float uv[2], CctResult* result) {
    if (!result) return -1;
    *result = CctResult{0, 0, -1, 0, 0, 0};
    if (!uv) return -1;
    const double u = uv[0], v = uv[1];
    if (uv[0] < 0.18006f || uv[1] < 0.26352f) return -1;

    const auto& p = kvmath::cct::planck();
    // Below about 1600 K the isotemperature lines pass the vertical and their
    // slopes change sign; the distance keeps its orientation across, so that
    // only the sample's own line is taken for a change of side.
    auto distance = [&](int i) {
        const double d = ((v - p.v[i]) - p.t[i] * (u - p.u[i])) / std::sqrt(1.0 + p.t[i] * p.t[i]);
        return p.t[i] > 0.0 ? -d : d;
    };
    double previous = distance(0);
    int i = 1;
    double current = 0;
    for (;; ++i) {
        if (i > 799) return -5;  // the line of 800 mired is never used
        current = distance(i);
        if (std::fabs(current) < 1e-12) return -4;
        if (previous / current < 0.0) break;
        previous = current;
    }
    if (std::fabs(previous - current) < 1e-9) return -6;
    if (p.mired[i] < 1e-9) return -7;
    if (p.mired[i - 1] < 1e-9) return -8;
    const double f = previous / (previous - current);
    double mired = 1.0 / ((1.0 / p.mired[i] - 1.0 / p.mired[i - 1]) * f + 1.0 / p.mired[i - 1]);
    if (std::fabs(mired) < 1e-6) mired = 1e-6;
    if (std::fabs(mired) > 1e9) mired = 1e9;
    result->cct = static_cast<float>(1e6 / mired);
    result->mired = static_cast<float>(mired);
    if (std::fabs(previous - current) >= 1e-7) {
        const double uL = p.u[i - 1] + (p.u[i] - p.u[i - 1]) * f;
        const double vL = p.v[i - 1] + (p.v[i] - p.v[i - 1]) * f;
        const double d = std::sqrt((u - uL) * (u - uL) + (v - vL) * (v - vL));
        result->signedDistance = static_cast<float>(vL > v ? -d : d);
        result->distanceUnits = static_cast<float>(d / 0.000353);
        result->locusU = static_cast<float>(uL);
        result->locusV = static_cast<float>(vL);
    }
    return 1;
}
