/*
 * Exercises Interpolate, which resamples values from one uniform typ_wlinfo grid onto another,
 * along with the trapezoid integrators IntegrationDiscrete and IntegrationDiscreteD. onGrid
 * samples a function at each grid point that WLNumPts counts, and the cubic checks that
 * interpolation reproduces a third-degree polynomial wherever four source points surround the
 * target. Further cases cover coinciding points, extrapolation past the source ends, grids that
 * are too small or inverted, and degenerate integration input.
 */
#include "kvmath/integration.h"
#include "kvmath/interpolation.h"

#include "exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Point i lies at start + i * step, so {380, 780, 5} gives 81 values from 380 to 780.
std::vector<float> onGrid(const typ_wlinfo& r, float (*f)(float)) {
    std::vector<float> v(static_cast<size_t>(WLNumPts(&r)));
    for (size_t i = 0; i < v.size(); ++i) v[i] = f(r.start + static_cast<float>(i) * r.step);
    return v;
}

// The terms stay moderate over the visible range: at 500 the value is 1 + 5 - 5 + 1.25 = 2.25.
float cubic(float x) { return 1.0f + 0.01f * x - 2e-5f * x * x + 1e-8f * x * x * x; }

// Each source value equals its index, so destination 400 nm is source index 100 and 700 nm is
// index 400; exact equality shows that coinciding points are copied, not recomputed.
TEST(Interpolate, CoincidingGridsCopyTheSourcePoints) {
    const typ_wlinfo src{300, 800, 1}, dst{400, 700, 1};
    std::vector<float> s(501);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(i);
    std::vector<float> d(301, -1);
    ASSERT_EQ(Interpolate(s.data(), &src, d.data(), &dst), 1);
    EXPECT_EQ(d[0], 100.0f);
    EXPECT_EQ(d[300], 400.0f);
}

TEST(Interpolate, PolynomialReproducesACubicAndStaysInsideTheSource) {
    const typ_wlinfo src{380, 780, 5};
    const std::vector<float> s = onGrid(src, cubic);
    struct {
        typ_wlinfo dst;
    } cases[] = {{{381, 779, 1}}, {{380, 780, 2.5f}}, {{365, 795, 1}}, {{402.3f, 777.7f, 0.7f}}};
    for (const auto& c : cases) {
        std::vector<float> d(static_cast<size_t>(WLNumPts(&c.dst)));
        ASSERT_EQ(Interpolate(s.data(), &src, d.data(), &c.dst), 1);
        for (size_t k = 0; k < d.size(); ++k) {
            const float m = c.dst.start + static_cast<float>(k) * c.dst.step;
            // exact for a cubic (up to float rounding) wherever the window holds four
            // points; one to three steps outside it holds fewer, down to the end point
            if (m >= 375 && m <= 785) EXPECT_NEAR(d[k], cubic(m), 2e-4f) << m;
            else EXPECT_TRUE(std::isfinite(d[k])) << m;
        }
    }
    // three steps beyond the end the window is the last point alone
    std::vector<float> many(4, 0.0f);
    // 795 is three 5 nm steps past the last source point at 780, and only the first output is
    // compared.
    const typ_wlinfo out{795, 798, 1};
    ASSERT_EQ(Interpolate(s.data(), &src, many.data(), &out), 1);
    EXPECT_EQ(many[0], s.back());
    // far outside: the four points at the end, still finite
    const typ_wlinfo way{2000, 2003, 1};
    // 2000 nm lies far outside the 380 to 780 nm source, so only finiteness is required.
    ASSERT_EQ(Interpolate(s.data(), &src, many.data(), &way), 1);
    for (float v : many) EXPECT_TRUE(std::isfinite(v));
}

// A three-point grid is refused as source or as destination, as is a start above the end or a null
// source; ten points pass.
TEST(Interpolate, RefusesSmallOrInvalidGrids) {
    std::vector<float> s(10, 1), d(10);
    const typ_wlinfo three{0, 2, 1}, ten{0, 9, 1}, bad{5, 1, 1};
    EXPECT_EQ(Interpolate(s.data(), &three, d.data(), &ten), -1);
    EXPECT_EQ(Interpolate(s.data(), &ten, d.data(), &three), -1);
    EXPECT_EQ(Interpolate(s.data(), &bad, d.data(), &ten), -1);
    EXPECT_EQ(Interpolate(nullptr, &ten, d.data(), &ten), -1);
}

// Intervals of width 1, 2 and 3 with means 2, 3 and 1.5 give 2 + 6 + 4.5 = 12.5; a repeated
// wavelength, a single point or a null array all give 0, and the double form gives 2 * (1 + 3) / 2
// = 4.
TEST(IntegrationDiscrete, TrapezoidOverAnArbitraryGrid) {
    const float wl[] = {0, 1, 3, 6};
    const float v[] = {1, 3, 3, 0};
    EXPECT_FLOAT_EQ(IntegrationDiscrete(wl, v, 4), 2.0f + 6.0f + 4.5f);
    const float repeated[] = {1, 2, 2};
    EXPECT_EQ(IntegrationDiscrete(repeated, v, 3), 0.0f);
    EXPECT_EQ(IntegrationDiscrete(wl, v, 1), 0.0f);
    EXPECT_EQ(IntegrationDiscrete(nullptr, v, 4), 0.0f);
    const double dwl[] = {0, 2}, dv[] = {1, 3};
    EXPECT_EQ(IntegrationDiscreteD(dwl, dv, 2), 4.0);
    ExpectKvMathExports({"Interpolate", "IntegrationDiscrete", "IntegrationDiscreteD"});
}

}  // namespace
