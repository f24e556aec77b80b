#include "kvmath/matrix.h"

#include "numerics/matrix_internal.h"
#include "numerics/simd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif
#if defined(KVMATH_HAVE_AVX_PATHS)
#include <immintrin.h>
#endif

namespace {

// sqrt(a^2 + b^2) without destructive underflow or overflow, in double.
float pythag(float a, float b) {
    const double absa = std::fabs(static_cast<double>(a));
    const double absb = std::fabs(static_cast<double>(b));
    if (absa > absb) {
        const double r = absb / absa;
        return static_cast<float>(absa * std::sqrt(1.0 + r * r));
    }
    if (absb == 0.0) return 0.0f;
    const double r = absa / absb;
    return static_cast<float>(absb * std::sqrt(1.0 + r * r));
}

// |a| with the sign of b.
double withSign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The matrix store: one matrix at a time, never larger than its fixed block.
struct MatrixStore {
    bool present = false;
    int rows = 0;
    int columns = 0;
    float elements[KVMATH_STORE_ELEMENTS] = {};
    float* rowPointers[KVMATH_STORE_ELEMENTS] = {};
};

MatrixStore& store() {
    static MatrixStore s;
    return s;
}

}  // namespace

namespace kvmath {

bool svdDecompose(float** a, int m, int n, float* w, float** v) {
    if (m < 1 || n < 1) return true;
    bool converged = true;
    std::vector<float> rv1(static_cast<size_t>(n) + 1);
    float g = 0.0f, scale = 0.0f, anorm = 0.0f;
    float c, f, h, s, x, y, z;
    int l = 0;

    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = s = scale = 0.0f;
        if (i < m) {
            for (int k = i; k < m; ++k) scale += std::fabs(a[k][i]);
            if (scale != 0.0f) {
                for (int k = i; k < m; ++k) {
                    a[k][i] /= scale;
                    s += a[k][i] * a[k][i];
                }
                f = a[i][i];
                g = static_cast<float>(-withSign(std::sqrt(static_cast<double>(s)), f));
                h = f * g - s;
                a[i][i] = f - g;
                for (int j = l; j < n; ++j) {
                    s = 0.0f;
                    for (int k = i; k < m; ++k) s += a[k][i] * a[k][j];
                    f = s / h;
                    for (int k = i; k < m; ++k) a[k][j] += f * a[k][i];
                }
                for (int k = i; k < m; ++k) a[k][i] *= scale;
            }
        }
        w[i] = scale * g;
        g = s = scale = 0.0f;
        if (i < m && i != n - 1) {
            for (int k = l; k < n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0.0f) {
                for (int k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                f = a[i][l];
                g = static_cast<float>(-withSign(std::sqrt(static_cast<double>(s)), f));
                h = f * g - s;
                a[i][l] = f - g;
                for (int k = l; k < n; ++k) rv1[k] = a[i][k] / h;
                for (int j = l; j < m; ++j) {
                    s = 0.0f;
                    for (int k = l; k < n; ++k) s += a[j][k] * a[i][k];
                    for (int k = l; k < n; ++k) a[j][k] += s * rv1[k];
                }
                for (int k = l; k < n; ++k) a[i][k] *= scale;
            }
        }
        const float edge = std::fabs(w[i]) + std::fabs(rv1[i]);
        anorm = anorm > edge ? anorm : edge;
    }

    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; --i) {
        if (i < n - 1) {
            if (g != 0.0f) {
                // Double division avoids a possible underflow.
                for (int j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (int j = l; j < n; ++j) {
                    s = 0.0f;
                    for (int k = l; k < n; ++k) s += a[i][k] * v[k][j];
                    for (int k = l; k < n; ++k) v[k][j] += s * v[k][i];
                }
            }
            for (int j = l; j < n; ++j) v[i][j] = v[j][i] = 0.0f;
        }
        v[i][i] = 1.0f;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; ++j) a[i][j] = 0.0f;
        if (g != 0.0f) {
            g = static_cast<float>(1.0 / g);
            for (int j = l; j < n; ++j) {
                s = 0.0f;
                for (int k = l; k < m; ++k) s += a[k][i] * a[k][j];
                f = (s / a[i][i]) * g;
                for (int k = i; k < m; ++k) a[k][j] += f * a[k][i];
            }
            for (int j = i; j < m; ++j) a[j][i] *= g;
        } else {
            for (int j = i; j < m; ++j) a[j][i] = 0.0f;
        }
        ++a[i][i];
    }

    // Diagonalisation of the bidiagonal form: implicitly shifted QR, each
    // singular value in turn, at most 30 iterations each.
    for (int k = n - 1; k >= 0; --k) {
        for (int its = 1; its <= 30; ++its) {
            bool flag = true;
            int nm = 0;
            for (l = k; l >= 0; --l) {
                nm = l - 1;
                // rv1[0] is always 0, so l = 0 ends the search; the explicit test
                // keeps a NaN norm from walking below the arrays.
                if (l == 0 || std::fabs(rv1[l]) + anorm == anorm) {
                    flag = false;
                    break;
                }
                if (std::fabs(w[nm]) + anorm == anorm) break;
            }
            if (flag) {
                // Cancellation of rv1[l], since w[l - 1] is negligible.
                c = 0.0f;
                s = 1.0f;
                for (int i = l; i <= k; ++i) {
                    f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    h = pythag(f, g);
                    w[i] = h;
                    h = static_cast<float>(1.0 / h);
                    c = g * h;
                    s = -f * h;
                    for (int j = 0; j < m; ++j) {
                        y = a[j][nm];
                        z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            z = w[k];
            if (l == k) {
                // Converged: make the singular value non-negative.
                if (z < 0.0f) {
                    w[k] = -z;
                    for (int j = 0; j < n; ++j) v[j][k] = -v[j][k];
                }
                break;
            }
            if (its == 30) {
                converged = false;  // keep the value reached, go on with the next
                break;
            }
            // Shift from the bottom 2 x 2 minor.
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = static_cast<float>(((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y));
            g = pythag(f, 1.0f);
            f = static_cast<float>(((x - z) * (x + z) + h * (y / (f + withSign(g, f)) - h)) / x);
            // Next QR transformation.
            c = s = 1.0f;
            for (int j = l; j <= nm; ++j) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (int jj = 0; jj < n; ++jj) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = pythag(f, h);
                w[j] = z;
                // The rotation may be arbitrary when z is 0.
                if (z != 0.0f) {
                    z = static_cast<float>(1.0 / z);
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (int jj = 0; jj < m; ++jj) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            rv1[l] = 0.0f;
            rv1[k] = f;
            w[k] = x;
        }
    }
    return converged;
}

namespace {

// Width of the column blocks in which a row's largest magnitude is sought.
constexpr int kSearchBlock = 32;

// Largest magnitude of a row over the columns not yet pivoted (penalty 0; the
// pivoted ones carry -infinity) and the last column that holds it: the choice
// the element-by-element scan with ">=" makes within the row. NaNs are never
// chosen. -1 and -1 when nothing can be chosen.
void rowCandidate(const float* row, const float* penalty, int n, float* best, int* column) {
    float top = -1.0f;
    int topBlock = -1;
    for (int c0 = 0; c0 < n; c0 += kSearchBlock) {
        const int c1 = std::min(n, c0 + kSearchBlock);
        float m = -1.0f;
        int c = c0;
#if defined(__SSE2__)
        // maxps(v, m) is "v > m ? v : m", NaNs included, so the lanes hold what the
        // scalar loop would keep; the maximum of the lanes is then exact.
        if (c1 - c0 == kSearchBlock) {
            const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
            __m128 m0 = _mm_set1_ps(-1.0f), m1 = m0;
            for (; c < c1; c += 8) {
                const __m128 v0 = _mm_add_ps(_mm_and_ps(_mm_loadu_ps(row + c), absMask), _mm_loadu_ps(penalty + c));
                const __m128 v1 =
                    _mm_add_ps(_mm_and_ps(_mm_loadu_ps(row + c + 4), absMask), _mm_loadu_ps(penalty + c + 4));
                m0 = _mm_max_ps(v0, m0);
                m1 = _mm_max_ps(v1, m1);
            }
            float lanes[4];
            _mm_storeu_ps(lanes, _mm_max_ps(m0, m1));
            m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
        }
#endif
        for (; c < c1; ++c) {
            const float v = std::fabs(row[c]) + penalty[c];
            m = v > m ? v : m;
        }
        if (m >= 0.0f && m >= top) {
            top = m;
            topBlock = c0;
        }
    }
    *best = top;
    *column = -1;
    if (topBlock < 0) return;
    for (int c = std::min(n, topBlock + kSearchBlock) - 1; c >= topBlock; --c) {
        if (std::fabs(row[c]) + penalty[c] == top) {
            *column = c;
            return;
        }
    }
}

}  // namespace

int gaussJordan(float** a, int n, float** b, int k) {
    std::vector<int> ipiv, indxr, indxc, rowColumn;
    std::vector<float> rowBest, penalty;
    try {
        const size_t size = n >= 0 ? static_cast<size_t>(n) + 1 : 1;
        ipiv.assign(size, 0);
        indxr.assign(size, 0);
        indxc.assign(size, 0);
        rowColumn.assign(size, -1);
        rowBest.assign(size, -1.0f);
        penalty.assign(size, 0.0f);
    } catch (const std::bad_alloc&) {
        return -3;
    } catch (const std::length_error&) {
        return -3;
    }
    if (!a || !b) return -4;
    if (n < 1 || k < 0) return -5;

    // Full pivoting takes the largest remaining element, scanning row by row, the
    // last of equal ones winning. Each row's candidate is kept and renewed while
    // the row is still in the cache from its elimination, so the search of a
    // pass reads one value per row.
    constexpr float kPivoted = -std::numeric_limits<float>::infinity();
    for (int r = 0; r < n; ++r) rowCandidate(a[r], penalty.data(), n, &rowBest[r], &rowColumn[r]);

    for (int i = 0; i < n; ++i) {
        float big = -1.0f;
        int irow = -1;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1) continue;
            if (rowBest[j] >= 0.0f && rowBest[j] >= big) {
                big = rowBest[j];
                irow = j;
            }
        }
        // Only NaNs left: nothing can be chosen, the matrix is unusable.
        if (irow < 0) return -1;
        const int icol = rowColumn[irow];
        ++ipiv[icol];
        penalty[icol] = kPivoted;
        if (irow != icol) {
            std::swap_ranges(a[irow], a[irow] + n, a[icol]);
            std::swap_ranges(b[irow], b[irow] + k, b[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        float* pivotRowA = a[icol];
        float* pivotRowB = b[icol];
        if (pivotRowA[icol] == 0.0f) return -1;
        const float pivinv = static_cast<float>(1.0 / static_cast<double>(pivotRowA[icol]));
        pivotRowA[icol] = 1.0f;
        for (int c = 0; c < n; ++c) pivotRowA[c] *= pivinv;
        for (int c = 0; c < k; ++c) pivotRowB[c] *= pivinv;
        const bool last = i == n - 1;
        for (int r = 0; r < n; ++r) {
            if (r == icol) continue;
            float* rowA = a[r];
            float* rowB = b[r];
            const float dum = rowA[icol];
            rowA[icol] = 0.0f;
            for (int c = 0; c < n; ++c) rowA[c] -= pivotRowA[c] * dum;
            for (int c = 0; c < k; ++c) rowB[c] -= pivotRowB[c] * dum;
            if (!last && ipiv[r] != 1) rowCandidate(rowA, penalty.data(), n, &rowBest[r], &rowColumn[r]);
        }
    }
    // Undo the column interchanges, last first.
    for (int l = n - 1; l >= 0; --l) {
        if (indxr[l] == indxc[l]) continue;
        for (int r = 0; r < n; ++r) std::swap(a[r][indxr[l]], a[r][indxc[l]]);
    }
    return 1;
}

}  // namespace kvmath

extern "C" {

float InterpolateLagrangePolynomial(const float* xs, const float* ys, int count, float x) {
    if (!xs || !ys || count < 1) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        double product = 1.0;
        for (int j = 0; j < count; ++j) {
            if (j == i) continue;
            const float factor = (x - xs[j]) / (xs[i] - xs[j]);
            product *= static_cast<double>(factor);
        }
        sum += static_cast<double>(ys[i]) * product;
    }
    return static_cast<float>(sum);
}

int MatrixMultiplication(const float* a, int rowsA, int colsA, const float* b, int rowsB, int colsB, float* c) {
    if (colsA != rowsB) return -1;
    if (!a || !b || !c || rowsA < 1 || colsA < 1 || colsB < 1) return -2;
    kvmath::matrixProduct(a, rowsA, colsA, b, colsB, c);
    return 1;
}

void SVDCMP(float** a, int m, int n, float* w, float** v) {
    if (!a || !w || !v) return;
    kvmath::svdDecompose(a, m, n, w, v);
}

int MatrixGaussJordan(float** a, int n, float** b, int k) { return kvmath::gaussJordan(a, n, b, k); }

int MatrixLoad(const float* rowValues, int rows, int columns, int row) {
    if (rows < 1 || columns < 1) return -1;
    if (!rowValues) return -2;
    if (static_cast<long long>(rows) * columns > KVMATH_STORE_ELEMENTS) return -3;
    if (row < 0 || row >= rows) return -4;
    MatrixStore& s = store();
    if (row == 0) {
        s.present = true;
        s.rows = rows;
        s.columns = columns;
        for (float& e : s.elements) e = 0.0f;
        for (int r = 0; r < rows; ++r) s.rowPointers[r] = s.elements + static_cast<ptrdiff_t>(r) * columns;
    } else {
        if (!s.present) return -5;
        // A later row must describe the same matrix, or its copy would land outside it.
        if (rows != s.rows || columns != s.columns) return -6;
    }
    for (int col = 0; col < columns; ++col) s.rowPointers[row][col] = rowValues[col];
    return 1;
}

float MatrixGetElement(int row, int column) {
    const MatrixStore& s = store();
    if (!s.present) return KVMATH_NO_ELEMENT;
    if (row < 0 || row >= s.rows || column < 0 || column >= s.columns) return KVMATH_NO_ELEMENT;
    return s.rowPointers[row][column];
}

void MatrixClear(void) {
    MatrixStore& s = store();
    s.present = false;
    s.rows = s.columns = 0;
}

int VB_SVDCMP(float* /*unused*/, int m, int n) {
    MatrixStore& s = store();
    if (!s.present) return -1;
    if (m < 1 || m > s.rows || n < 1 || n > s.columns) return -3;
    std::vector<float> w, vBlock;
    std::vector<float*> v;
    try {
        w.assign(static_cast<size_t>(n), 0.0f);
        vBlock.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
        v.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return -2;
    }
    for (int r = 0; r < n; ++r) v[r] = vBlock.data() + static_cast<ptrdiff_t>(r) * n;
    // The singular values and V have no way back to the caller.
    return kvmath::svdDecompose(s.rowPointers, m, n, w.data(), v.data()) ? 1 : -4;
}

int VB_MatrixGaussJordan(float* b, int n) {
    MatrixStore& s = store();
    if (!s.present) return -1;
    if (!b || n < 1 || n > s.rows || n > s.columns) return -4;
    std::vector<float> column;
    std::vector<float*> rhs;
    try {
        column.assign(b, b + n);
        rhs.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return -2;
    }
    for (int r = 0; r < n; ++r) rhs[r] = column.data() + r;
    if (kvmath::gaussJordan(s.rowPointers, n, rhs.data(), 1) <= 0) return -3;
    for (int r = 0; r < n; ++r) b[r] = column[r];
    return 1;
}

}  // extern "C"

namespace kvmath {

namespace {

// A matrix times a column, the stray-light correction of every spectrum, with
// the products of a row (single precision) added into eight double sums by k
// mod 8, each over k in order, then joined by joinRow. The vector paths all form
// the same eight sums, so their results agree bit for bit; against the one
// ordered sum the result moves by at most a unit in the last place, unless the
// row's products cancel to almost nothing.

// The eight sums of a row joined pairwise, then the products from k on in order.
float joinRow(const double lanes[8], const float* row, const float* b, size_t k, size_t n) {
    double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    for (; k < n; ++k) sum += static_cast<double>(row[k] * b[k]);
    return static_cast<float>(sum);
}

#if defined(__SSE2__)
// Two rows at a time: their sixteen sums fill eight registers.
void twoRowsTimesColumn(const float* a, size_t n, const float* b, float* c) {
    __m128d sums[2][4];
    for (auto& row : sums)
        for (__m128d& s : row) s = _mm_setzero_pd();
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128 b0 = _mm_loadu_ps(b + k), b1 = _mm_loadu_ps(b + k + 4);
        for (int r = 0; r < 2; ++r) {
            const float* row = a + static_cast<size_t>(r) * n + k;
            const __m128 p0 = _mm_mul_ps(_mm_loadu_ps(row), b0), p1 = _mm_mul_ps(_mm_loadu_ps(row + 4), b1);
            sums[r][0] = _mm_add_pd(sums[r][0], _mm_cvtps_pd(p0));
            sums[r][1] = _mm_add_pd(sums[r][1], _mm_cvtps_pd(_mm_movehl_ps(p0, p0)));
            sums[r][2] = _mm_add_pd(sums[r][2], _mm_cvtps_pd(p1));
            sums[r][3] = _mm_add_pd(sums[r][3], _mm_cvtps_pd(_mm_movehl_ps(p1, p1)));
        }
    }
    for (int r = 0; r < 2; ++r) {
        double lanes[8];
        for (int q = 0; q < 4; ++q) _mm_storeu_pd(lanes + 2 * q, sums[r][q]);
        c[r] = joinRow(lanes, a + static_cast<size_t>(r) * n, b, k, n);
    }
}
#endif

#if defined(KVMATH_HAVE_AVX_PATHS)
// Four rows at a time with AVX: four products of a row widened into one register.
__attribute__((target("avx"))) void fourRowsTimesColumnAvx(const float* a, size_t n, const float* b, float* c) {
    __m256d low[4], high[4];  // per row: the sums of k mod 8 = 0-3 and 4-7
    for (int r = 0; r < 4; ++r) low[r] = high[r] = _mm256_setzero_pd();
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128 b0 = _mm_loadu_ps(b + k), b1 = _mm_loadu_ps(b + k + 4);
        for (int r = 0; r < 4; ++r) {
            const float* row = a + static_cast<size_t>(r) * n + k;
            low[r] = _mm256_add_pd(low[r], _mm256_cvtps_pd(_mm_mul_ps(_mm_loadu_ps(row), b0)));
            high[r] = _mm256_add_pd(high[r], _mm256_cvtps_pd(_mm_mul_ps(_mm_loadu_ps(row + 4), b1)));
        }
    }
    for (int r = 0; r < 4; ++r) {
        double lanes[8];
        _mm256_storeu_pd(lanes, low[r]);
        _mm256_storeu_pd(lanes + 4, high[r]);
        c[r] = joinRow(lanes, a + static_cast<size_t>(r) * n, b, k, n);
    }
}

// Eight products widened and added to eight sums. The zero-masked form of the
// widening with every lane taken: the plain form starts from an undefined
// register, which the compiler reports as unset.
__attribute__((target("avx512f"), always_inline)) inline void addWidened(__m512d& sums, const __m256& products) {
    sums = _mm512_add_pd(sums, _mm512_maskz_cvtps_pd(static_cast<__mmask8>(0xFF), products));
}

// Eight rows at a time with AVX-512: eight products of a row widened into one
// register of its eight sums, sixteen values of k per pass.
__attribute__((target("avx512f"))) void eightRowsTimesColumnAvx512(const float* a, size_t n, const float* b,
                                                                    float* c) {
    __m512d sums[8];
    for (__m512d& s : sums) s = _mm512_setzero_pd();
    size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m256 b0 = _mm256_loadu_ps(b + k), b1 = _mm256_loadu_ps(b + k + 8);
        for (int r = 0; r < 8; ++r) {
            const float* row = a + static_cast<size_t>(r) * n + k;
            addWidened(sums[r], _mm256_mul_ps(_mm256_loadu_ps(row), b0));
            addWidened(sums[r], _mm256_mul_ps(_mm256_loadu_ps(row + 8), b1));
        }
    }
    if (k + 8 <= n) {
        const __m256 bk = _mm256_loadu_ps(b + k);
        for (int r = 0; r < 8; ++r)
            addWidened(sums[r], _mm256_mul_ps(_mm256_loadu_ps(a + static_cast<size_t>(r) * n + k), bk));
        k += 8;
    }
    for (int r = 0; r < 8; ++r) {
        double lanes[8];
        _mm512_storeu_pd(lanes, sums[r]);
        c[r] = joinRow(lanes, a + static_cast<size_t>(r) * n, b, k, n);
    }
}
#endif

}  // namespace

void matrixProduct(const float* a, int rowsA, int colsA, const float* b, int colsB, float* c) {
    const size_t n = static_cast<size_t>(colsA);
    const size_t p = static_cast<size_t>(colsB);
    int i = 0;
#if defined(__SSE2__)
    if (p == 1) {
#if defined(KVMATH_HAVE_AVX_PATHS)
        if (Avx512Enabled())
            for (; i + 8 <= rowsA; i += 8) eightRowsTimesColumnAvx512(a + static_cast<size_t>(i) * n, n, b, c + i);
        if (AvxEnabled())
            for (; i + 4 <= rowsA; i += 4) fourRowsTimesColumnAvx(a + static_cast<size_t>(i) * n, n, b, c + i);
#endif
        for (; i + 2 <= rowsA; i += 2) twoRowsTimesColumn(a + static_cast<size_t>(i) * n, n, b, c + i);
        for (; i < rowsA; ++i) {
            const double none[8] = {};
            c[i] = joinRow(none, a + static_cast<size_t>(i) * n, b, 0, n);
        }
    }
#endif
    // Four rows at a time: four independent sums keep the adder busy while each
    // sum still runs over k in order, so every element is what the plain loop gives.
    for (; i + 4 <= rowsA; i += 4) {
        const float* r0 = a + static_cast<size_t>(i) * n;
        const float* r1 = r0 + n;
        const float* r2 = r1 + n;
        const float* r3 = r2 + n;
        for (size_t j = 0; j < p; ++j) {
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (size_t k = 0; k < n; ++k) {
                const float bk = b[k * p + j];
                s0 += static_cast<double>(r0[k] * bk);
                s1 += static_cast<double>(r1[k] * bk);
                s2 += static_cast<double>(r2[k] * bk);
                s3 += static_cast<double>(r3[k] * bk);
            }
            c[static_cast<size_t>(i) * p + j] = static_cast<float>(s0);
            c[static_cast<size_t>(i + 1) * p + j] = static_cast<float>(s1);
            c[static_cast<size_t>(i + 2) * p + j] = static_cast<float>(s2);
            c[static_cast<size_t>(i + 3) * p + j] = static_cast<float>(s3);
        }
    }
    for (; i < rowsA; ++i) {
        const float* r = a + static_cast<size_t>(i) * n;
        for (size_t j = 0; j < p; ++j) {
            double s = 0.0;
            for (size_t k = 0; k < n; ++k) s += static_cast<double>(r[k] * b[k * p + j]);
            c[static_cast<size_t>(i) * p + j] = static_cast<float>(s);
        }
    }
}

}  // namespace kvmath
