/*
 * Solves min |A x - b| with x >= 0 by moving columns between a passive set, whose variables are
 * free and kept positive, and a zero set, both held in one index array with the passive part
 * first. Each outer pass picks the zero-set column with the largest positive gradient component,
 * folds it into an upper triangle with a Householder reflection applied to b and to every
 * remaining column, and solves that triangle. The inner pass then steps x back to feasibility and
 * returns columns whose values reach zero to the zero set, restoring the triangle with Givens
 * rotations. a and b are transformed in place throughout, so the rows of b from the passive count
 * down hold the residual.
 */
#include "numerics/nnls.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kvmath {

namespace {

// Tolerance factor of the test that a new column is independent enough of
// those already in the solution.
constexpr double kFactor = 0.01;

// Householder vector for u[pivot] and u[first .. m-1] (stride 1): u[pivot]
// becomes the transformed pivot, up the rest of the vector's pivot element.
void HouseholderMake(double* u, int pivot, int first, int m, double& up) {
    // Scaling by the largest magnitude cl keeps the sum of squares from overflowing or
    // underflowing. Example: u[pivot] 3 and one more element 4 give cl 4, sm 1.5625 and norm 5,
    // which is flipped to -5, so up is 3 - (-5) = 8 and u[pivot] becomes -5. An all-zero vector
    // gives up 0 and is left as it is.
    double cl = std::abs(u[pivot]);
    for (int i = first; i < m; ++i) cl = std::max(std::abs(u[i]), cl);
    if (cl <= 0.0) {
        up = 0.0;
        return;
    }
    const double inv = 1.0 / cl;
    double sm = (u[pivot] * inv) * (u[pivot] * inv);
    for (int i = first; i < m; ++i) sm += (u[i] * inv) * (u[i] * inv);
    cl *= std::sqrt(sm);
    // The norm takes the sign opposite to u[pivot], so up adds two magnitudes instead of
    // cancelling them.
    if (u[pivot] > 0.0) cl = -cl;
    up = u[pivot] - cl;
    u[pivot] = cl;
}

// Applies the transformation of HouseholderMake to c.
void HouseholderApply(const double* u, int pivot, int first, int m, double up, double* c) {
    // c gains (u·c / bb) times u, where u's pivot entry counts as up and bb = up * u[pivot] is
    // negative for a vector made by HouseholderMake (-40 in its example). A zero pivot, a
    // non-negative bb, no rows below the pivot or a zero product leave c unchanged.
    if (m <= first || std::abs(u[pivot]) <= 0.0) return;
    double bb = up * u[pivot];
    if (bb >= 0.0) return;
    bb = 1.0 / bb;
    double sm = c[pivot] * up;
    for (int i = first; i < m; ++i) sm += c[i] * u[i];
    if (sm == 0.0) return;
    sm *= bb;
    c[pivot] += sm * up;
    for (int i = first; i < m; ++i) c[i] += sm * u[i];
}

// Chooses c and s so that c*a + s*b = sig and -s*a + c*b = 0, dividing by the larger magnitude to
// avoid overflow; a and b both zero give c 0, s 1 and sig 0.
void Givens(double a, double b, double& c, double& s, double& sig) {
    if (std::abs(a) > std::abs(b)) {
        const double xr = b / a, yr = std::sqrt(1.0 + xr * xr);
        c = std::copysign(1.0 / yr, a);
        s = c * xr;
        sig = std::abs(a) * yr;
    } else if (b != 0.0) {
        const double xr = a / b, yr = std::sqrt(1.0 + xr * xr);
        s = std::copysign(1.0 / yr, b);
        c = s * xr;
        sig = std::abs(b) * yr;
    } else {
        sig = 0.0, c = 0.0, s = 1.0;
    }
}

}  // namespace

// Returns kNnlsNoMatrix for empty dimensions or short vectors, and kNnlsNoMemory when the work
// vectors cannot be allocated; otherwise x and residualNorm are written, even when the iteration
// limit ends the run.
NnlsStatus SolveNnls(std::vector<double>& a, int m, int n, std::vector<double>& b, std::vector<double>& x,
                     double& residualNorm, long maxIterations) {
    residualNorm = 0.0;
    if (m < 1 || n < 1 || a.size() < static_cast<size_t>(m) * n || b.size() < static_cast<size_t>(m))
        return kNnlsNoMatrix;
    std::vector<double> w, zz;
    std::vector<int> index;
    try {
        x.assign(n, 0.0);
        w.assign(n, 0.0);
        zz.assign(m, 0.0);
        index.resize(n);
    } catch (const std::bad_alloc&) {
        return kNnlsNoMemory;
    }
    // Column j occupies a[j*m .. j*m+m-1].
    auto col = [&](int j) { return a.data() + static_cast<size_t>(j) * m; };
    for (int i = 0; i < n; ++i) index[i] = i;
    // index[0 .. nsetp-1] is the passive set P (free, positive), the rest Z.
    int iz1 = 0, nsetp = 0;
    // iz1 always equals nsetp, so Z is index[iz1 .. n-1] and the two sets never overlap.
    const int iz2 = n - 1;
    long iterations = 0;
    NnlsStatus status = kNnlsSolved;

    // Back substitution of the triangular passive part into zz.
    auto solveTriangular = [&] {
        // The passive columns form an upper triangle: the column at position ip has its diagonal
        // at row ip. Solving from the bottom, each step first removes the contribution of the
        // value just found, so zz[ip] ends as the least-squares value of the variable at position
        // ip with the zero set held at 0.
        zz.assign(b.begin(), b.begin() + m);
        for (int l = 0; l < nsetp; ++l) {
            const int ip = nsetp - 1 - l;
            if (l > 0) {
                const double* c = col(index[ip + 1]);
                for (int ii = 0; ii <= ip; ++ii) zz[ii] -= c[ii] * zz[ip + 1];
            }
            zz[ip] /= col(index[ip])[ip];
        }
    };

    // The triangle holds at most m columns, so the loop also ends once the passive set reaches m.
    while (iz1 <= iz2 && nsetp < m) {
        const int npp1 = nsetp;
        for (int iz = iz1; iz <= iz2; ++iz) {
            const double* c = col(index[iz]);
            double sm = 0.0;
            // Rows above npp1 belong to the triangle and b's lower rows are the current residual,
            // so w[j] is column j's share of A^T times the residual; it is positive when raising
            // x[j] would lower |A x - b|.
            for (int l = npp1; l < m; ++l) sm += c[l] * b[l];
            w[index[iz]] = sm;
        }
        int izmax = -1;
        double up = 0.0;
        for (;;) {
            double wmax = 0.0;
            izmax = -1;
            for (int iz = iz1; iz <= iz2; ++iz)
                if (w[index[iz]] > wmax) wmax = w[index[iz]], izmax = iz;
            if (izmax < 0) break;  // Kuhn-Tucker conditions hold: solved
            const int j = index[izmax];
            double* c = col(j);
            // HouseholderMake changes only c[npp1], so restoring it puts a rejected column back
            // exactly.
            const double saved = c[npp1];
            HouseholderMake(c, npp1, npp1 + 1, m, up);
            double unorm = 0.0;
            for (int l = 0; l < nsetp; ++l) unorm += c[l] * c[l];
            unorm = std::sqrt(unorm);
            // Scaled by 0.01, the new diagonal must still change the norm of the column's rows
            // above it; if it vanishes in that sum, the column is numerically dependent on the
            // passive ones and is rejected.
            if ((unorm + std::abs(c[npp1]) * kFactor) - unorm > 0.0) {
                zz.assign(b.begin(), b.begin() + m);
                HouseholderApply(c, npp1, npp1 + 1, m, up, zz.data());
                // The new variable's trial value zz[npp1] / c[npp1] must also be positive; a
                // rejected column gets w 0, so the search takes the next largest.
                if (zz[npp1] / c[npp1] > 0.0) break;
            }
            c[npp1] = saved;
            w[j] = 0.0;
        }
        if (izmax < 0) break;

        const int j = index[izmax];
        // b now carries the accepted column's reflection, and the swap puts j at position npp1,
        // where its diagonal lies.
        b.assign(zz.begin(), zz.end());
        index[izmax] = index[iz1];
        index[iz1] = j;
        ++iz1;
        nsetp = npp1 + 1;
        double* cj = col(j);
        // Every remaining zero-set column gets the same reflection, so all columns stay in b's
        // basis; passive columns are zero in these rows and need none.
        for (int iz = iz1; iz <= iz2; ++iz) HouseholderApply(cj, npp1, npp1 + 1, m, up, col(index[iz]));
        for (int l = npp1 + 1; l < m; ++l) cj[l] = 0.0;
        w[j] = 0.0;
        solveTriangular();

        for (;;) {
            // Only inner passes count towards maxIterations; at the limit x keeps the values
            // reached so far.
            if (++iterations > maxIterations) {
                status = kNnlsIterationLimit;
                break;
            }
            // alpha starts above every possible step fraction. For a passive value with zz <= 0, t
            // = x / (x - zz) is where x reaches zero on its way to zz: x 0.6 and zz -0.2 give
            // 0.75. The smallest t and its position win.
            double alpha = 2.0;
            int jj = -1;
            for (int ip = 0; ip < nsetp; ++ip) {
                const int l = index[ip];
                if (zz[ip] <= 0.0) {
                    const double t = -x[l] / (zz[ip] - x[l]);
                    if (alpha > t) alpha = t, jj = ip;
                }
            }
            if (jj < 0) break;  // every passive value positive
            for (int ip = 0; ip < nsetp; ++ip) {
                const int l = index[ip];
                // Moving every passive value the fraction alpha towards zz brings the limiting one
                // to zero and keeps the rest non-negative.
                x[l] += alpha * (zz[ip] - x[l]);
            }
            // Move each passive column whose value reached 0 back to Z,
            // restoring the triangle with Givens rotations.
            while (jj >= 0) {
                const int i = index[jj];
                x[i] = 0.0;
                // Removing position jj shifts the later passive columns left, which leaves each
                // with a nonzero just below its new diagonal. A rotation of rows j2-1 and j2
                // clears it and is applied to every other column and to b, so the system stays
                // equivalent.
                for (int j2 = jj + 1; j2 < nsetp; ++j2) {
                    const int ii = index[j2];
                    index[j2 - 1] = ii;
                    double cc, ss, sig;
                    double* ci = col(ii);
                    Givens(ci[j2 - 1], ci[j2], cc, ss, sig);
                    ci[j2 - 1] = sig;
                    ci[j2] = 0.0;
                    for (int l = 0; l < n; ++l) {
                        if (l == ii) continue;
                        double* cl = col(l);
                        const double t = cl[j2 - 1];
                        cl[j2 - 1] = cc * t + ss * cl[j2];
                        cl[j2] = -ss * t + cc * cl[j2];
                    }
                    const double t = b[j2 - 1];
                    b[j2 - 1] = cc * t + ss * b[j2];
                    b[j2] = -ss * t + cc * b[j2];
                }
                --nsetp;
                --iz1;
                index[iz1] = i;
                jj = -1;
                // Several values can reach zero in the same step, so the search repeats until no
                // passive value is at or below zero.
                for (int ip = 0; ip < nsetp; ++ip)
                    if (x[index[ip]] <= 0.0) {
                        jj = ip;
                        break;
                    }
            }
            solveTriangular();
        }
        if (status == kNnlsIterationLimit) break;
        // All passive trial values are positive here, so they become the solution and the outer
        // loop looks for another column.
        for (int ip = 0; ip < nsetp; ++ip) x[index[ip]] = zz[ip];
    }
    double sm = 0.0;
    // The transforms are orthogonal and the triangle rows are matched exactly, so the residual
    // norm is that of b's rows from nsetp down.
    for (int l = nsetp; l < m; ++l) sm += b[l] * b[l];
    residualNorm = std::sqrt(sm);
    return status;
}

}  // namespace kvmath
