/*
 * Tests the dense matrix routines. MatrixMultiplication is checked against in-order double sums on
 * every vector path, and Lagrange interpolation against a parabola. MatrixGaussJordan is checked
 * against hand-worked systems, its refusal codes, and a reference elimination it must match bit
 * for bit; SVDCMP is checked by reconstruction. The shared matrix store behind MatrixLoad,
 * MatrixGetElement, MatrixClear and the VB_ wrappers is tested too. Rows holds a matrix
 * contiguously together with the row pointers the routines take, and randomMatrix fills one from a
 * seed. Store tests run in MatrixStoreTest, which clears the store before and after each test
 * because it persists between calls.
 */
#include "kvmath/matrix.h"

#include "numerics/simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

// A dense matrix with the row-pointer view the routines take.
struct Rows {
    // Row-major storage; pointers[i] points at the start of row i inside data.
    int rows, columns;
    std::vector<float> data;
    std::vector<float*> pointers;
    // The values are padded with zeros or cut to r × c, and only then are the row pointers taken
    // from that buffer.
    Rows(int r, int c, std::vector<float> values = {}) : rows(r), columns(c), data(std::move(values)) {
        data.resize(static_cast<size_t>(r) * c, 0.0f);
        for (int i = 0; i < r; ++i) pointers.push_back(data.data() + static_cast<size_t>(i) * c);
    }
    // Copying rebuilds the pointers from the new buffer, since a member-wise copy would leave them
    // aimed at the source's data. Assignment is deleted for the same reason.
    Rows(const Rows& o) : Rows(o.rows, o.columns, o.data) {}
    Rows& operator=(const Rows&) = delete;
    float** p() { return pointers.data(); }
    float at(int r, int c) const { return data[static_cast<size_t>(r) * columns + c]; }
};

// Entries are uniform in [-1, 1). With dominant, c is added to each diagonal entry, so it exceeds
// c - 1 while the other c - 1 entries of its row sum to less than c - 1 in magnitude. That makes a
// square matrix nonsingular.
Rows randomMatrix(int r, int c, unsigned seed, bool dominant = false) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Rows m(r, c);
    for (float& v : m.data) v = dist(gen);
    if (dominant)
        for (int i = 0; i < r && i < c; ++i) m.data[static_cast<size_t>(i) * c + i] += static_cast<float>(c);
    return m;
}

TEST(Lagrange, ThroughThreePoints) {
    const float xs[] = {1, 2, 3};
    const float ys[] = {1, 4, 9};
    // The points lie on y = x², and the quadratic is reproduced inside and outside them: 2.5 gives
    // 6.25, 0 gives 0 and 4 gives 16.
    struct Case {
        float x, expected;
    } cases[] = {{2.5f, 6.25f}, {1, 1}, {2, 4}, {3, 9}, {0, 0}, {4, 16}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(InterpolateLagrangePolynomial(xs, ys, 3, c.x), c.expected) << c.x;
    EXPECT_EQ(InterpolateLagrangePolynomial(xs, ys, 1, 7.0f), 1.0f);  // one point: a constant
    // No points, or a null array, give 0.
    EXPECT_EQ(InterpolateLagrangePolynomial(xs, ys, 0, 2.0f), 0.0f);
    EXPECT_EQ(InterpolateLagrangePolynomial(nullptr, ys, 3, 2.0f), 0.0f);
}

TEST(MatrixMultiplication, ProductAndRefusals) {
    const float a[] = {1, 2, 3, 4, 5, 6};     // 2 x 3
    const float b[] = {7, 8, 9, 10, 11, 12};  // 3 x 2
    float c[4] = {};
    ASSERT_EQ(MatrixMultiplication(a, 2, 3, b, 3, 2, c), 1);
    // Row times column: 1·7 + 2·9 + 3·11 = 58, 1·8 + 2·10 + 3·12 = 64, 4·7 + 5·9 + 6·11 = 139, 4·8
    // + 5·10 + 6·12 = 154.
    const float expected[] = {58, 64, 139, 154};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i], expected[i]);

    float untouched[6] = {-1, -1, -1, -1, -1, -1};
    // Inner sizes 3 and 2 do not match, giving -1; a null operand or zero rows gives -2. In every
    // refusal the output stays untouched.
    EXPECT_EQ(MatrixMultiplication(a, 2, 3, a, 2, 3, untouched), -1);
    EXPECT_EQ(MatrixMultiplication(a, 2, 3, nullptr, 3, 2, untouched), -2);
    EXPECT_EQ(MatrixMultiplication(a, 0, 3, b, 3, 2, untouched), -2);
    for (float v : untouched) EXPECT_EQ(v, -1.0f);
}

// Units in the last place between two finite floats.
int64_t ulpsApart(float a, float b) {
    // Maps the bits to integers that rise with the float value, so their difference counts the
    // representable floats between them. -0.0 maps to INT32_MIN - INT32_MIN = 0, the same as +0.0.
    auto ordered = [](float v) {
        int32_t i;
        std::memcpy(&i, &v, sizeof i);
        return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// Every element against the plain sum over k, in order, in double of float
// products: a matrix times a column within a unit in the last place (its sums
// are split by k mod 8) and the same bits on every vector path, a matrix times
// a matrix exactly.
TEST(MatrixMultiplication, AgreesWithInOrderDoubleSums) {
    // The shapes mix inner lengths that are multiples of 8 with ones that are not, include a
    // single inner element, and cover a 1024 × 1024 system with and without a dominant diagonal.
    struct Shape {
        int rows, inner, columns;
        bool dominant;
    } shapes[] = {{7, 13, 3, false}, {1024, 1024, 1, false}, {1024, 1024, 1, true}, {5, 1, 2, false},
                  {21, 11, 1, false}, {9, 3, 1, false}, {17, 37, 1, false}, {6, 8, 1, false},
                  {19, 31, 1, false}, {8, 24, 1, false}};
    for (const Shape& s : shapes) {
        Rows a = randomMatrix(s.rows, s.inner, 11, s.dominant);
        Rows b = randomMatrix(s.inner, s.columns, 12);
        // AVX-512, AVX and SSE2 where the processor has them
        std::vector<float> paths[3];
        for (int path = 0; path < 3; ++path) {
            // Path 0 allows AVX and AVX-512, path 1 allows AVX only, and path 2 allows neither.
            // Both are switched back on afterwards, so later tests use the widest path again.
            kvmath::UseAvx(path < 2);
            kvmath::UseAvx512(path == 0);
            std::vector<float>& c = paths[path];
            c.resize(static_cast<size_t>(s.rows) * s.columns);
            ASSERT_EQ(
                MatrixMultiplication(a.data.data(), s.rows, s.inner, b.data.data(), s.inner, s.columns, c.data()), 1);
        }
        kvmath::UseAvx(true);
        kvmath::UseAvx512(true);
        for (int path = 1; path < 3; ++path)
            EXPECT_EQ(std::memcmp(paths[0].data(), paths[path].data(), paths[0].size() * sizeof(float)), 0)
                << s.rows << "x" << s.inner << " differs between the vector paths";
        for (int i = 0; i < s.rows; ++i)
            for (int j = 0; j < s.columns; ++j) {
                double sum = 0.0;
                // Each float product is formed first and then added in double in ascending k.
                for (int k = 0; k < s.inner; ++k) sum += static_cast<double>(a.at(i, k) * b.at(k, j));
                const float got = paths[0][static_cast<size_t>(i) * s.columns + j];
                // One unit in the last place is allowed for a column result, and none for wider
                // products.
                ASSERT_LE(ulpsApart(got, static_cast<float>(sum)), s.columns == 1 ? 1 : 0)
                    << s.rows << "x" << s.inner << " at " << i << "," << j << ": " << got << " " << sum;
            }
    }
}

TEST(GaussJordan, TwoByTwoSystem) {
    // 2x + y = 3 and x + 3y = 5 give x = 0.8, y = 1.4. The determinant is 5, so the inverse is (3,
    // -1; -1, 2) / 5, which a must hold afterwards.
    Rows a(2, 2, {2, 1, 1, 3});
    Rows b(2, 1, {3, 5});
    ASSERT_EQ(MatrixGaussJordan(a.p(), 2, b.p(), 1), 1);
    EXPECT_NEAR(b.at(0, 0), 0.8f, 1e-6f);
    EXPECT_NEAR(b.at(1, 0), 1.4f, 1e-6f);
    const float inverse[] = {0.6f, -0.2f, -0.2f, 0.4f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(a.data[i], inverse[i], 1e-6f);
}

TEST(GaussJordan, Refusals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Singular, all-zero and all-NaN matrices are each refused with -1.
    struct Case {
        const char* what;
        std::vector<float> a;
        int expected;
    } cases[] = {
        {"two equal rows", {1, 2, 3, 1, 2, 3, 4, 5, 6}, -1},
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"not a number", {nan, nan, nan, nan, nan, nan, nan, nan, nan}, -1},
    };
    for (Case& c : cases) {
        Rows a(3, 3, c.a);
        Rows b(3, 1, {1, 2, 3});
        EXPECT_EQ(MatrixGaussJordan(a.p(), 3, b.p(), 1), c.expected) << c.what;
    }
    Rows a(2, 2, {2, 1, 1, 3});
    Rows b(2, 1, {3, 5});
    // Null matrices give -4. A non-positive size or a negative right-hand column count gives -5.
    // Zero right-hand columns is allowed and only inverts.
    EXPECT_EQ(MatrixGaussJordan(nullptr, 2, b.p(), 1), -4);
    EXPECT_EQ(MatrixGaussJordan(a.p(), 2, nullptr, 1), -4);
    EXPECT_EQ(MatrixGaussJordan(a.p(), 0, b.p(), 1), -5);
    EXPECT_EQ(MatrixGaussJordan(a.p(), -7, b.p(), 1), -5);
    EXPECT_EQ(MatrixGaussJordan(a.p(), 2, b.p(), -1), -5);
    EXPECT_EQ(MatrixGaussJordan(a.p(), 2, b.p(), 0), 1);  // inverse only
    EXPECT_NEAR(a.at(0, 0), 0.6f, 1e-6f);
}

TEST(GaussJordan, InverseAndSolutionsOfRandomSystems) {
    // Diagonally dominant systems of size 1, 5 and 40, each with three right-hand sides. A times
    // the returned inverse must give the identity, and A times the solution must give the
    // right-hand side.
    for (int n : {1, 5, 40}) {
        const Rows original = randomMatrix(n, n, 100 + n, true);
        const Rows rhs = randomMatrix(n, 3, 200 + n);
        Rows a = original, b = rhs;
        ASSERT_EQ(MatrixGaussJordan(a.p(), n, b.p(), 3), 1);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                double s = 0.0;
                for (int k = 0; k < n; ++k) s += double(original.at(i, k)) * a.at(k, j);
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << "A * inverse at " << i << "," << j;
            }
            for (int j = 0; j < 3; ++j) {
                double s = 0.0;
                for (int k = 0; k < n; ++k) s += double(original.at(i, k)) * b.at(k, j);
                EXPECT_NEAR(s, rhs.at(i, j), 1e-4) << "A * x at " << i << "," << j;
            }
        }
    }
}

// The elimination as published, element-by-element pivot search and all.
int referenceGaussJordan(float** a, int n, float** b, int k) {
    // Full pivoting: ipiv marks the columns already used as pivots, and the largest remaining
    // magnitude is chosen. Because the test is >=, the last element scanned wins a tie.
    std::vector<int> ipiv(n, 0), indxr(n), indxc(n);
    for (int i = 0; i < n; ++i) {
        float big = 0.0f;
        int irow = -1, icol = -1;
        for (int j = 0; j < n; ++j)
            if (ipiv[j] != 1)
                for (int c = 0; c < n; ++c)
                    if (ipiv[c] == 0 && std::fabs(a[j][c]) >= big) {
                        big = std::fabs(a[j][c]);
                        irow = j;
                        icol = c;
                    }
        // Reached when no element compared >= 0, for example when every candidate is NaN.
        if (icol < 0) return -1;
        ++ipiv[icol];
        if (irow != icol) {
            for (int c = 0; c < n; ++c) std::swap(a[irow][c], a[icol][c]);
            for (int c = 0; c < k; ++c) std::swap(b[irow][c], b[icol][c]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (a[icol][icol] == 0.0f) return -1;
        // The reciprocal is taken in double and rounded to float once.
        const float pivinv = static_cast<float>(1.0 / static_cast<double>(a[icol][icol]));
        // Setting the pivot to 1 before scaling leaves its reciprocal in that place, which builds
        // the inverse inside a.
        a[icol][icol] = 1.0f;
        for (int c = 0; c < n; ++c) a[icol][c] *= pivinv;
        for (int c = 0; c < k; ++c) b[icol][c] *= pivinv;
        for (int r = 0; r < n; ++r)
            if (r != icol) {
                const float dum = a[r][icol];
                // Each eliminated row uses the same in-place trick: its pivot-column entry ends as
                // -pivinv·dum.
                a[r][icol] = 0.0f;
                for (int c = 0; c < n; ++c) a[r][c] -= a[icol][c] * dum;
                for (int c = 0; c < k; ++c) b[r][c] -= b[icol][c] * dum;
            }
    }
    // Row swaps made during elimination are undone as column swaps in reverse order, putting the
    // inverse back in the original ordering.
    for (int l = n - 1; l >= 0; --l)
        if (indxr[l] != indxc[l])
            for (int r = 0; r < n; ++r) std::swap(a[r][indxr[l]], a[r][indxc[l]]);
    return 1;
}

// Same pivots, same operations: every element identical to the published form,
// also where magnitudes tie, the matrix is singular or holds NaNs.
TEST(GaussJordan, BitIdenticalToThePublishedElimination) {
    std::mt19937 gen(77);
    std::uniform_int_distribution<int> small(-2, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int n;
        int kind;  // 0 random, 1 small integers (ties, often singular), 2 random with NaNs
    } cases[] = {{"random", 70, 0}, {"ties", 40, 1}, {"ties, small", 5, 1}, {"NaNs", 33, 2}, {"one", 1, 0}};
    for (const Case& c : cases) {
        for (int rep = 0; rep < 4; ++rep) {
            Rows a = randomMatrix(c.n, c.n, 500 + rep * 7 + c.n);
            // Small integers from -2 to 2 give many equal magnitudes, which exercises the tie
            // rule, and often a singular matrix.
            if (c.kind == 1)
                for (float& v : a.data) v = static_cast<float>(small(gen));
            if (c.kind == 2)
                for (int t = 0; t < 3; ++t) a.data[gen() % a.data.size()] = nan;
            Rows b = randomMatrix(c.n, 2, 600 + rep);
            // Independent copies for the reference, each with its own row pointers.
            Rows ra = a, rb = b;
            const int expected = referenceGaussJordan(ra.p(), c.n, rb.p(), 2);
            ASSERT_EQ(MatrixGaussJordan(a.p(), c.n, b.p(), 2), expected) << c.what << " " << rep;
            for (size_t i = 0; i < a.data.size(); ++i) {
                // NaN never equals itself, so a NaN in the reference only requires a NaN in the
                // result.
                if (std::isnan(ra.data[i])) {
                    ASSERT_TRUE(std::isnan(a.data[i])) << c.what << " " << rep << " at " << i;
                    continue;
                }
                ASSERT_EQ(a.data[i], ra.data[i]) << c.what << " " << rep << " at " << i;
            }
            for (size_t i = 0; i < b.data.size(); ++i) {
                // Right-hand sides are compared only where the reference holds a number.
                if (std::isnan(rb.data[i])) continue;
                ASSERT_EQ(b.data[i], rb.data[i]) << c.what << " b at " << i;
            }
        }
    }
}

// U * diag(w) * V^T reproduces the input; V is orthogonal; no w is negative.
void expectDecomposition(const Rows& original, Rows& u, const std::vector<float>& w, const Rows& v) {
    // U * diag(w) * V^T is compared within 2e-5 per column, and V^T V within 1e-5.
    const int m = original.rows, n = original.columns;
    for (float s : w) EXPECT_GE(s, 0.0f);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            // Element i, j is the sum over k of U[i][k] w[k] V[j][k]; the routine leaves U in the
            // input matrix.
            for (int k = 0; k < n; ++k) s += double(u.at(i, k)) * w[k] * v.at(j, k);
            EXPECT_NEAR(s, original.at(i, j), 2e-5 * n) << i << "," << j;
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k) s += double(v.at(k, i)) * v.at(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << "V^T V at " << i << "," << j;
        }
}

TEST(Svd, DiagonalWithNegativeEntry) {
    // The singular values are the magnitudes 3 and 2, so the sign of -2 must go into U or V rather
    // than into w.
    const Rows original(2, 2, {3, 0, 0, -2});
    Rows a = original;
    Rows v(2, 2);
    std::vector<float> w(2);
    SVDCMP(a.p(), 2, 2, w.data(), v.p());
    EXPECT_EQ(std::max(w[0], w[1]), 3.0f);
    EXPECT_EQ(std::min(w[0], w[1]), 2.0f);
    expectDecomposition(original, a, w, v);
}

TEST(Svd, RandomShapesReconstruct) {
    // Square, tall, wide and 1 × 1 shapes.
    struct Shape {
        int m, n;
    } shapes[] = {{1, 1}, {6, 6}, {9, 4}, {3, 5}, {20, 20}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
        const Rows original = randomMatrix(s.m, s.n, 300 + s.m * 31 + s.n);
        Rows a = original;
        Rows v(s.n, s.n);
        std::vector<float> w(s.n);
        SVDCMP(a.p(), s.m, s.n, w.data(), v.p());
        expectDecomposition(original, a, w, v);
    }
}

class MatrixStoreTest : public testing::Test {
protected:
    // The store persists between calls, so each test starts and ends with it empty.
    void SetUp() override { MatrixClear(); }
    void TearDown() override { MatrixClear(); }
    // Loads one row per call, passing the full dimensions and the row index each time.
    static void load(int rows, int columns, const std::vector<float>& values) {
        for (int r = 0; r < rows; ++r)
            ASSERT_EQ(MatrixLoad(values.data() + static_cast<size_t>(r) * columns, rows, columns, r), 1);
    }
};

TEST_F(MatrixStoreTest, LoadChecksInOrder) {
    const float row[30] = {1, 2, 3};
    // On an empty store each case is refused with its own code. Row 1 before row 0 gives -5, a
    // non-positive size -1, a null row -2, an oversized store -3 (600 elements already counts),
    // and an index outside the rows -4. Nothing is stored, so the read after them finds no
    // element.
    struct Case {
        const char* what;
        const float* values;
        int rows, columns, index, expected;
    } cases[] = {
        {"row 1 before row 0", row, 3, 3, 1, -5},
        {"no rows", row, 0, 3, 0, -1},
        {"negative columns", row, 3, -1, 0, -1},
        {"null row", nullptr, 3, 3, 0, -2},
        {"30 x 20", row, 30, 20, 0, -3},
        {"huge product", row, 65536, 65536, 0, -3},
        {"row 4 of 4", row, 4, 4, 4, -4},
        {"negative row", row, 4, 4, -1, -4},
    };
    for (const Case& c : cases) EXPECT_EQ(MatrixLoad(c.values, c.rows, c.columns, c.index), c.expected) << c.what;
    EXPECT_EQ(MatrixGetElement(0, 0), KVMATH_NO_ELEMENT);
}

TEST_F(MatrixStoreTest, ElementsAndClear) {
    load(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(MatrixGetElement(1, 2), 6.0f);
    EXPECT_EQ(MatrixGetElement(2, 0), 7.0f);
    // Outside the store the reserved value comes back, not a neighbouring element.
    for (auto [r, c] : {std::pair{3, 0}, {0, 3}, {-1, 0}, {0, -1}}) EXPECT_EQ(MatrixGetElement(r, c), KVMATH_NO_ELEMENT);
    MatrixClear();
    EXPECT_EQ(MatrixGetElement(1, 2), KVMATH_NO_ELEMENT);
    float b[3] = {1, 2, 3};
    // After the clear, both store routines find nothing to work on and return -1.
    EXPECT_EQ(VB_MatrixGaussJordan(b, 3), -1);
    EXPECT_EQ(VB_SVDCMP(nullptr, 3, 3), -1);
}

TEST_F(MatrixStoreTest, LaterRowsMustKeepTheDimensions) {
    const float row[25] = {1, 2, 3, 4, 5};
    ASSERT_EQ(MatrixLoad(row, 2, 2, 0), 1);
    EXPECT_EQ(MatrixLoad(row, 5, 5, 4), -6);  // would write far outside the 2 x 2 matrix
    EXPECT_EQ(MatrixLoad(row, 2, 5, 1), -6);
    // A different column count for row 1 also gives -6, and (1,1) still reading 0 shows that
    // nothing was written.
    EXPECT_EQ(MatrixGetElement(1, 1), 0.0f);
    // Matching dimensions store row 1 as 1, 2, so (1,1) reads 2.
    EXPECT_EQ(MatrixLoad(row, 2, 2, 1), 1);
    EXPECT_EQ(MatrixGetElement(1, 1), 2.0f);
    // A new row 0 replaces the store, zeroed.
    ASSERT_EQ(MatrixLoad(row, 3, 4, 0), 1);
    // (0,3) is the fourth value, 4; row 2 was never loaded and reads 0.
    EXPECT_EQ(MatrixGetElement(0, 3), 4.0f);
    EXPECT_EQ(MatrixGetElement(2, 3), 0.0f);
}

TEST_F(MatrixStoreTest, GaussJordanOnTheStore) {
    load(2, 2, {2, 1, 1, 3});
    float b[2] = {3, 5};
    // The solution replaces b, and the inverse (0.6, -0.2; -0.2, 0.4) replaces the stored matrix.
    ASSERT_EQ(VB_MatrixGaussJordan(b, 2), 1);
    EXPECT_NEAR(b[0], 0.8f, 1e-6f);
    EXPECT_NEAR(b[1], 1.4f, 1e-6f);
    EXPECT_NEAR(MatrixGetElement(0, 1), -0.2f, 1e-6f);  // the store holds the inverse
    EXPECT_NEAR(MatrixGetElement(1, 1), 0.4f, 1e-6f);

    // A length other than the stored size, a length of zero, or a null vector gives -4.
    EXPECT_EQ(VB_MatrixGaussJordan(b, 3), -4);
    EXPECT_EQ(VB_MatrixGaussJordan(b, 0), -4);
    EXPECT_EQ(VB_MatrixGaussJordan(nullptr, 2), -4);

    // (1, 2; 2, 4) is singular, giving -3, and c keeps its values.
    load(2, 2, {1, 2, 2, 4});
    float c[2] = {1, 1};
    EXPECT_EQ(VB_MatrixGaussJordan(c, 2), -3);
    EXPECT_EQ(c[0], 1.0f);  // no solution copied back
}

TEST_F(MatrixStoreTest, SvdOnTheStoreLeavesU) {
    load(3, 3, {4, 1, 0, 1, 3, 1, 0, 1, 2});
    // A null first argument is accepted. After the call the store holds U, whose columns must be
    // orthonormal.
    ASSERT_EQ(VB_SVDCMP(nullptr, 3, 3), 1);
    // U has orthonormal columns.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += double(MatrixGetElement(k, i)) * MatrixGetElement(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5);
        }
    // Dimensions that differ from the stored 3 × 3, or zero columns, give -3.
    EXPECT_EQ(VB_SVDCMP(nullptr, 4, 3), -3);
    EXPECT_EQ(VB_SVDCMP(nullptr, 3, 0), -3);
}

TEST_F(MatrixStoreTest, SvdReportsValuesThatDidNotConverge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With a NaN in the matrix the test expects -4, the code it reports for singular values that
    // did not converge.
    load(3, 3, {1, 2, 3, 4, nan, 6, 7, 8, 9});
    EXPECT_EQ(VB_SVDCMP(nullptr, 3, 3), -4);
}

}  // namespace
