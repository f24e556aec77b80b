#include "kvmath/polyfit.h"

#include "kvmath/interpolation.h"

#include <cmath>
#include <new>
#include <vector>

namespace {

// Neville's scheme on one-based arrays. c and d are the tableau's corrections
// from above and below; the path through the tableau starts at the point
// nearest to x and at each order takes the correction that keeps it central.
int neville(const float* xa, const float* ya, int n, float x, float* y, float* dy, float* c, float* d) {
    int ns = 1;
    float dif = std::fabs(x - xa[1]);
    for (int i = 1; i <= n; ++i) {
        const float dift = std::fabs(x - xa[i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        c[i] = ya[i];
        d[i] = ya[i];
    }
    float value = ya[ns--];
    float last = 0.0f;
    for (int m = 1; m < n; ++m) {
        for (int i = 1; i <= n - m; ++i) {
            const float ho = xa[i] - x;
            const float hp = xa[i + m] - x;
            const float w = c[i + 1] - d[i];
            float den = ho - hp;
            if (std::fabs(den) < 1e-18f) return 0;
            den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        last = (2 * ns < (n - m)) ? c[ns + 1] : d[ns--];
        value += last;
    }
    *y = value;
    if (dy) *dy = last;
    return 1;
}

}  // namespace

int CPolyFit::PolynomialInt(const float* xa, const float* ya, int n, float x, float* y, float* dy) {
    if (n <= 0 || !xa || !ya || !y) return 0;
    constexpr int kSmall = 16;
    if (n < kSmall) {
        float c[kSmall], d[kSmall];
        return neville(xa, ya, n, x, y, dy, c, d);
    }
    try {
        std::vector<float> c(static_cast<size_t>(n) + 1), d(static_cast<size_t>(n) + 1);
        return neville(xa, ya, n, x, y, dy, c.data(), d.data());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" int PolInt(const float* xa, const float* ya, int n, float x, float* y, float* dy) {
    CPolyFit fit;
    return fit.PolynomialInt(xa, ya, n, x, y, dy);
}
