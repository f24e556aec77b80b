/*
 * Interpolates, converts and fits polynomials on float and double arrays, with coefficient arrays
 * stored lowest power first. Neville's scheme in neville and PolynomialInt evaluates the
 * polynomial through given points at one x, and PolynomialCof calls it repeatedly at x 0 to peel
 * off one coefficient per pass. PolyVal, ddpoly, PolynomialValues and the Regression helpers
 * evaluate coefficient arrays, while PolyFit2ndOrder and RegressionPolyFit solve least-squares
 * normal equations. The C exports either wrap a method in a temporary CPolyFit or compute lines
 * directly.
 */
#include "kvmath/polyfit.h"

#include "kvmath/interpolation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// Neville's scheme on one-based arrays. c and d are the tableau's corrections
// from above and below; the path through the tableau starts at the point
// nearest to x and at each order takes the correction that keeps it central.
int neville(const float* xa, const float* ya, int n, float x, float* y, float* dy, float* c, float* d) {
    // ns starts at the nearest point. Example with points (0,0) and (2,4) at x 1: both are 1 away,
    // so ns is 1 and value 0. The single column gives c[1] 2 and d[1] -2, and since 2*0 < 1 the
    // path takes c[1], giving 2, the line's value.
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
            // Two equal x values would make the tableau divide by zero, so the call fails with 0.
            if (std::fabs(den) < 1e-18f) return 0;
            den = w / den;
            d[i] = hp * den;
            c[i] = ho * den;
        }
        // Taking c moves the path down the tableau and taking d moves it up; the choice keeps the
        // path near the middle, and the last correction taken is returned as the error estimate
        // dy.
        last = (2 * ns < (n - m)) ? c[ns + 1] : d[ns--];
        value += last;
    }
    *y = value;
    if (dy) *dy = last;
    return 1;
}

}  // namespace

// xa and ya are one-based, so xa[1..n] are read. Returns 0 for bad arguments, equal x values or a
// failed allocation.
int CPolyFit::PolynomialInt(const float* xa, const float* ya, int n, float x, float* y, float* dy) {
    if (n <= 0 || !xa || !ya || !y) return 0;
    constexpr int kSmall = 16;
    // neville uses entries 1..n of c and d, so stack arrays of 16 serve every n below 16.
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

// n is the degree: points xa[0..n] give cof[0..n]. Each pass takes the interpolant's value at 0 as
// the next coefficient, then replaces each y by (y - cof) / x, which lowers the degree by one.
// Example (1,3) and (2,5): cof[0] is 1, the y become 2 and 2, the point at 1 is dropped, and
// cof[1] is 2.
int CPolyFit::PolynomialCof(const float* xa, const float* ya, int n, float* cof) {
    if (n < 0 || !xa || !ya || !cof) return 0;
    // One-based working copies: each pass divides the points by x, and the
    // caller's y stay as they were.
    std::vector<float> x, y;
    try {
        x.resize(static_cast<size_t>(n) + 2);
        y.resize(static_cast<size_t>(n) + 2);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int j = 0; j <= n; ++j) {
        x[j + 1] = xa[j];
        y[j + 1] = ya[j];
    }
    for (int j = 0; j <= n; ++j) {
        // the value at x = 0 is the next coefficient
        float dy = 0.0f;
        if (PolynomialInt(x.data(), y.data(), n + 1 - j, 0.0f, &cof[j], &dy) != 1) return 0;
        float xmin = 1.0e38f;
        int k = -1;
        for (int i = 0; i <= n - j; ++i) {
            // k tracks the point nearest 0, where the division is least reliable; a point at x 0
            // is left undivided, but it is then the one dropped.
            if (std::fabs(x[i + 1]) < xmin) {
                xmin = std::fabs(x[i + 1]);
                k = i;
            }
            if (x[i + 1] != 0.0f) y[i + 1] = (y[i + 1] - cof[j]) / x[i + 1];
        }
        // drop the point nearest to 0
        for (int i = k + 1; i <= n - j; ++i) {
            y[i] = y[i + 1];
            x[i] = x[i + 1];
        }
    }
    return 1;
}

int CPolyFit::PolyVal(const float* c, int nc, float x, float* y) {
    if (!c || !y || nc < 0) return 0;
    // nc is the highest power, so c holds nc + 1 coefficients, evaluated by Horner's rule from the
    // top.
    float v = c[nc];
    for (int i = nc - 1; i >= 0; --i) v = v * x + c[i];
    *y = v;
    return 1;
}

// pd[0] receives the value and pd[j] the j-th derivative, so pd needs nd + 1 entries. Synthetic
// division yields each derivative divided by j!, hence the factorial scaling at the end; nnd skips
// orders that are still zero.
int CPolyFit::ddpoly(const float* c, int nc, float x, float* pd, int nd) {
    if (nc < 2 || nd < 2 || !c || !pd) return 0;
    pd[0] = c[nc];
    for (int j = 1; j <= nd; ++j) pd[j] = 0.0f;
    for (int i = nc - 1; i >= 0; --i) {
        const int nnd = std::min(nd, nc - i);
        for (int j = nnd; j >= 1; --j) pd[j] = pd[j] * x + pd[j - 1];
        pd[0] = pd[0] * x + c[i];
    }
    float factor = 1.0f;
    for (int i = 2; i <= nd; ++i) {
        factor *= static_cast<float>(i);
        pd[i] *= factor;
    }
    return 1;
}

int CPolyFit::PolynomialValues(const float* c, int n, float x, float* y) {
    // Here n counts the coefficients, from 1 to 20, and each term takes its own power in double.
    if (!c || !y || n < 1 || n > 20) return 0;
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) sum += static_cast<float>(c[k] * std::pow(static_cast<double>(x), k));
    *y = sum;
    return 1;
}

// Uses centred sums: g is the spread of x, s the centred sum of x against x squared, and the
// reduced equations c1 g + c2 s = Sxy and c1 s + c2 (sx4 - sxx^2/n) = Sx2y are solved for c2
// first. Returns -1 for fewer than three points, -2 for unequal sizes, -3 when g or s is below
// 1e-10 in magnitude, and -4 when the eliminated pivot h is too small.
int CPolyFit::PolyFit2ndOrder(const std::vector<double>& x, const std::vector<double>& y, double coef[3]) {
    if (x.size() < 3 || y.size() < 3) return -1;
    if (x.size() != y.size()) return -2;
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sx3 = 0, sx4 = 0, sxy = 0, sx2y = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double xi = x[i], x2 = xi * xi;
        sx += xi;
        sy += y[i];
        sxx += x2;
        sx3 += x2 * xi;
        sx4 += x2 * x2;
        sxy += xi * y[i];
        sx2y += x2 * y[i];
    }
    const double g = sxx - sx * sx / n;
    if (!(std::fabs(g) >= 1e-10)) return -3;
    const double s = sx3 - sxx * sx / n;
    if (!(std::fabs(s) >= 1e-10)) return -3;
    const double h = s / g - (sx4 - sxx * sxx / n) / s;
    if (!(std::fabs(h) >= 1e-9)) return -4;
    const double l = (sxy - sy * sx / n) / g;
    coef[2] = (l - (sx2y - sxx * sy / n) / s) / h;
    coef[1] = l - (s / g) * coef[2];
    coef[0] = sy / n - (coef[2] * sxx + coef[1] * sx) / n;
    return 1;
}

extern "C" {

int PolInt(const float* xa, const float* ya, int n, float x, float* y, float* dy) {
    CPolyFit fit;
    return fit.PolynomialInt(xa, ya, n, x, y, dy);
}

int PolCof(const float* x, const float* y, int n, float* cof) {
    CPolyFit fit;
    return fit.PolynomialCof(x, y, n, cof);
}

int PolynomialValue(const float* c, int n, float x, float* y) {
    CPolyFit fit;
    return fit.PolynomialValues(c, n, x, y);
}

// Sums are taken about the mean x; returns -1 for fewer than two points or null pointers.
int fitLinear(const float* x, const float* y, int n, float* intercept, float* slope) {
    if (n < 2 || !x || !y || !intercept || !slope) return -1;
    float sumX = 0.0f, sumY = 0.0f;
    for (int i = 0; i < n; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const float mean = sumX / static_cast<float>(n);
    float sxy = 0.0f, sxx = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = x[i] - mean;
        sxy += y[i] * d;
        sxx += d * d;
    }
    if (sxx == 0.0f) return -2;  // a vertical line has no slope
    *slope = sxy / sxx;
    *intercept = (sumY - *slope * sumX) / static_cast<float>(n);
    return 1;
}

float LineEquation(float slope, float intercept, float x) { return slope * x + intercept; }

int LineEquationCalc(float x1, float x2, float y1, float y2, float* slope, float* intercept) {
    // Returns 0 when the two x values are within 1e-8 of each other.
    if (!(std::fabs(x2 - x1) >= 1e-8f) || !slope || !intercept) return 0;
    *slope = (y2 - y1) / (x2 - x1);
    *intercept = y1 - *slope * x1;
    return 1;
}

// The degree is order when there are more points than that and n - 1 otherwise, never above 25:
// three points with order 5 give degree 2. coef needs degree + 1 entries, and degreeOut reports
// the degree used.
int RegressionPolyFit(const float* x, const float* y, int n, int order, float* coef, int* degreeOut) {
    if (!x || !y || !coef || !degreeOut || n < 1 || order < 0) return -1;
    coef[0] = 0.0f;
    *degreeOut = 0;
    constexpr int kMaxDegree = 25;
    const int degree = std::min(n > order ? order : n - 1, kMaxDegree);
    const int m = degree + 1;
    double powerSums[2 * kMaxDegree + 1] = {};
    double rhs[kMaxDegree + 1] = {};
    // One pass builds the power sums of x up to twice the degree and the sums of y times each
    // power, which fill the normal matrix and its right-hand column.
    for (int i = 0; i < n; ++i) {
        double p = 1.0;
        for (int k = 0; k <= 2 * degree; ++k) {
            powerSums[k] += p;
            if (k <= degree) rhs[k] += y[i] * p;
            p *= x[i];
        }
    }
    double a[kMaxDegree + 1][kMaxDegree + 2];
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) a[i][j] = powerSums[i + j];
        a[i][m] = rhs[i];
    }
    // Gaussian elimination with partial pivoting (first row of largest magnitude)
    double scale = 0.0;
    // The largest diagonal magnitude sets the scale of the pivot test, making it relative to the
    // size of the data.
    for (int i = 0; i < m; ++i) scale = std::max(scale, std::fabs(a[i][i]));
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int r = col + 1; r < m; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // too few distinct x for the degree: no unique polynomial
        if (!(std::fabs(a[pivot][col]) > 1e-13 * scale)) return -2;
        if (pivot != col)
            for (int j = 0; j <= m; ++j) std::swap(a[col][j], a[pivot][j]);
        for (int r = col + 1; r < m; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int j = col; j <= m; ++j) a[r][j] -= f * a[col][j];
        }
    }
    double solution[kMaxDegree + 1];
    for (int i = m - 1; i >= 0; --i) {
        double s = a[i][m];
        for (int j = i + 1; j < m; ++j) s -= a[i][j] * solution[j];
        solution[i] = s / a[i][i];
    }
    // Coefficients below 1e-15 in magnitude are stored as exact zeros.
    for (int i = 0; i < m; ++i) coef[i] = std::fabs(solution[i]) < 1e-15 ? 0.0f : static_cast<float>(solution[i]);
    *degreeOut = degree;
    return 1;
}

// Also returns the value; a null coef gives 0.
float RegressionGetY(const float* coef, int degree, float x, float* y) {
    double sum = 0.0;
    if (coef)
        for (int k = 0; k <= degree; ++k) sum += coef[k] * std::pow(static_cast<double>(x), k);
    const float v = static_cast<float>(sum);
    if (y) *y = v;
    return v;
}

// n counts the coefficients: 2 a line, 3 or more a parabola in the first three.
float RegressionGetXWLCal(const float* coef, int n, float wavelength, float* xOut) {
    // Inverts wavelength = c0 + c1 x (+ c2 x^2) for x and returns 0 when it finds no answer: a
    // near-zero slope, a discriminant not above 0 or a root not above 0. Example: c 400, 2, 0.01
    // at 420 nm give discriminant 4.8 and root (2.191 - 2) / 0.02 = 9.54.
    float x = 0.0f;
    if (coef && n >= 2) {
        if (n == 2 || std::fabs(coef[2]) < 1e-15f) {
            if (std::fabs(coef[1]) > 1e-10f) x = (wavelength - coef[0]) / coef[1];
        } else {
            const double d = double(coef[1]) * coef[1] - 4.0 * coef[2] * (double(coef[0]) - wavelength);
            if (d > 0.0) {
                const double root = (std::sqrt(d) - coef[1]) / (2.0 * coef[2]);
                if (root > 0.0) x = static_cast<float>(root);
            }
        }
    }
    if (xOut) *xOut = x;
    return x;
}

}  // extern "C"
