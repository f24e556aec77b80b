/*
 * Tests SolveNnls, a non-negative least-squares solver, on matrices stored column by column, with
 * element (i, j) at index j * m + i. Times builds a right-hand side from a known non-negative x,
 * so the solver has an exact answer to recover. The other tests cover clamping of a negative free
 * solution, an empty matrix and an exhausted iteration limit, each through its return code.
 */
#include "numerics/nnls.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Multiplies the column-major m-by-n matrix a by x: column j starts at j * m and adds x[j] times
// itself into b.
std::vector<double> Times(const std::vector<double>& a, int m, int n, const std::vector<double>& x) {
    std::vector<double> b(m, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) b[i] += a[size_t(j) * m + i] * x[j];
    return b;
}

TEST(Nnls, RecoversAKnownNonNegativeSolution) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (auto [m, n] : {std::pair{40, 25}, std::pair{30, 30}, std::pair{60, 10}}) {
        std::vector<double> a(size_t(m) * n), x(n);
        for (double& v : a) v = u(gen);
        // Every third entry of x is exactly zero and the rest lie in [1, 2), so the solution sits
        // on the boundary of the non-negative region.
        for (int j = 0; j < n; ++j) x[j] = (j % 3 == 0) ? 0.0 : 1.0 + u(gen);
        // b is exactly A x, and the solver receives the separate copy work rather than a.
        std::vector<double> b = Times(a, m, n, x), work = a, solution;
        double rnorm = -1.0;
        ASSERT_EQ(kvmath::SolveNnls(work, m, n, b, solution, rnorm, 1000000), kvmath::kNnlsSolved);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(solution[j], x[j], 1e-8) << m << "x" << n << " j=" << j;
        // Since b = A x exactly, the residual norm must come out near zero.
        EXPECT_LT(rnorm, 1e-8);
    }
}

TEST(Nnls, ClampsWhereTheFreeSolutionIsNegative) {
    // A = I, b = (2, -3): the free solution's negative part is held at 0, leaving a residual of 3.
    std::vector<double> a{1, 0, 0, 1}, b{2, -3}, x;
    double rnorm = 0.0;
    ASSERT_EQ(kvmath::SolveNnls(a, 2, 2, b, x, rnorm, 100), kvmath::kNnlsSolved);
    EXPECT_DOUBLE_EQ(x[0], 2.0);
    // The clamped component is compared with an exact 0.0, not merely a value near zero.
    EXPECT_EQ(x[1], 0.0);
    EXPECT_NEAR(rnorm, 3.0, 1e-12);

    std::vector<double> empty, none;
    // Zero rows with an empty matrix is reported as kNnlsNoMatrix rather than solved.
    EXPECT_EQ(kvmath::SolveNnls(empty, 0, 2, none, x, rnorm, 10), kvmath::kNnlsNoMatrix);
}

TEST(Nnls, ReportsTheIterationLimit) {
    std::mt19937 gen(9);
    std::normal_distribution<double> g(0.0, 1.0);
    const int m = 30, n = 20;
    std::vector<double> a(size_t(m) * n), b(m), x;
    for (double& v : a) v = g(gen);
    for (double& v : b) v = g(gen);
    double rnorm = 0.0;
    // With a limit of 0 iterations the solver reports kNnlsIterationLimit for this random Gaussian
    // system instead of kNnlsSolved.
    EXPECT_EQ(kvmath::SolveNnls(a, m, n, b, x, rnorm, 0), kvmath::kNnlsIterationLimit);
}

}  // namespace
