// Applying a 1024 x 1024 single-precision C matrix to one scan: ours (products
// accumulated in double) beside Eigen's matrix-vector product on the same data.
#include "compare_context.h"
#include "kvmath/matrix.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Size of both the square C matrix and the scan.
constexpr int kPixels = 1024;

struct Data {
    std::vector<float> c, scan;
    // The fixed seed 7 gives both benchmarks the same C and scan: the diagonal is 1 and every
    // other entry is a draw from [-1e-4, 0].
    Data() : c(size_t(kPixels) * kPixels), scan(kPixels) {
        std::mt19937 gen(7);
        std::uniform_real_distribution<float> u(0.0f, 1e-4f);
        for (int i = 0; i < kPixels; ++i)
            for (int j = 0; j < kPixels; ++j) c[size_t(i) * kPixels + j] = i == j ? 1.0f : -u(gen);
        // Sets a baseline of 1000 plus a peak of 51000 at pixel 300; the exponent -0.01·d² reaches
        // 1/e at 10 pixels from the peak.
        for (int i = 0; i < kPixels; ++i) scan[i] = 1000.0f + 50000.0f * std::exp(-0.01f * float((i - 300) * (i - 300)));
    }
};

void StrayLightCorrection_KvMath(benchmark::State& state) {
    // Switches the kernels to the argument's path for this run; its destructor switches both AVX
    // levels back on.
    const KernelPath path(state);
    const Data d;
    std::vector<float> out(kPixels);
    for (auto _ : state) {
        // Multiplies the 1024 × 1024 row-major C by the scan taken as a 1024 × 1 matrix, writing
        // 1024 values to out.
        MatrixMultiplication(d.c.data(), kPixels, kPixels, d.scan.data(), kPixels, 1, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(StrayLightCorrection_KvMath)->Apply(KernelPaths)->Unit(benchmark::kMicrosecond);

void StrayLightCorrection_Eigen(benchmark::State& state) {
    const Data d;
    using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // The maps wrap d's storage as a row-major matrix and a vector, so Eigen reads the same bytes
    // as the KvMath run.
    const Eigen::Map<const RowMatrix> c(d.c.data(), kPixels, kPixels);
    const Eigen::Map<const Eigen::VectorXf> scan(d.scan.data(), kPixels);
    Eigen::VectorXf out(kPixels);
    for (auto _ : state) {
        out.noalias() = c * scan;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(StrayLightCorrection_Eigen)->Unit(benchmark::kMicrosecond);

}  // namespace
