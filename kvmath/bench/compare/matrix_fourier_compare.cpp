// Our matrix and transform routines beside Eigen and FFTW on the same data.
// The libraries do different work: ours pivot fully, accumulate products in
// double and run the radix-2 transform in its fixed operation order.
//
// The program is built twice, with Eigen compiled for the instruction set it
// is named after (see the build's COMPARE_PEER_FLAGS); FFTW chooses its own
// kernels at run time. Our routines run on each of their kernel paths the
// processor offers (argument 2 AVX-512, 1 AVX, 0 the SSE2 baseline).
#include "compare_context.h"
#include "kvmath/fourier.h"
#include "kvmath/matrix.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSize = 1024;
constexpr unsigned kPoints = 4096;

std::vector<float> randomValues(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(gen);
    return v;
}

// A well-conditioned system: a random matrix with a dominant diagonal.
std::vector<float> systemMatrix() {
    std::vector<float> a = randomValues(static_cast<size_t>(kSize) * kSize, 1);
    for (int i = 0; i < kSize; ++i) a[static_cast<size_t>(i) * kSize + i] += static_cast<float>(kSize);
    return a;
}

void GaussJordan_KvMath(benchmark::State& state) {
    const std::vector<float> original = systemMatrix();
    const std::vector<float> rhs = randomValues(kSize, 2);
    std::vector<float> a(original.size()), b(rhs.size());
    std::vector<float*> rowsA(kSize), rowsB(kSize);
    for (int i = 0; i < kSize; ++i) {
        rowsA[i] = a.data() + static_cast<size_t>(i) * kSize;
        rowsB[i] = b.data() + i;
    }
    for (auto _ : state) {
        state.PauseTiming();
        a = original;
        b = rhs;
        state.ResumeTiming();
        if (MatrixGaussJordan(rowsA.data(), kSize, rowsB.data(), 1) != 1) state.SkipWithError("singular");
        benchmark::DoNotOptimize(a.data());
    }
}
BENCHMARK(GaussJordan_KvMath)->Unit(benchmark::kMillisecond);

using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Inverse and solution, as MatrixGaussJordan delivers both.
template <typename Decomposition>
void GaussJordan_Eigen(benchmark::State& state) {
    const std::vector<float> original = systemMatrix();
    const std::vector<float> rhs = randomValues(kSize, 2);
    const RowMatrix a = Eigen::Map<const RowMatrix>(original.data(), kSize, kSize);
    const Eigen::VectorXf b = Eigen::Map<const Eigen::VectorXf>(rhs.data(), kSize);
    RowMatrix inverse(kSize, kSize);
    Eigen::VectorXf x(kSize);
    for (auto _ : state) {
        Decomposition lu(a);
        inverse = lu.inverse();
        x = lu.solve(b);
        benchmark::DoNotOptimize(inverse.data());
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(GaussJordan_Eigen<Eigen::FullPivLU<RowMatrix>>)->Name("GaussJordan_EigenFullPivLU")->Unit(benchmark::kMillisecond);
BENCHMARK(GaussJordan_Eigen<Eigen::PartialPivLU<RowMatrix>>)->Name("GaussJordan_EigenPartialPivLU")->Unit(benchmark::kMillisecond);

void MatrixVector_KvMath(benchmark::State& state) {
    const KernelPath path(state);
    const std::vector<float> a = randomValues(static_cast<size_t>(kSize) * kSize, 3);
    const std::vector<float> x = randomValues(kSize, 4);
    std::vector<float> y(kSize);
    for (auto _ : state) {
        MatrixMultiplication(a.data(), kSize, kSize, x.data(), kSize, 1, y.data());
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(MatrixVector_KvMath)->Apply(KernelPaths)->Unit(benchmark::kMicrosecond);

void MatrixVector_Eigen(benchmark::State& state) {
    const std::vector<float> data = randomValues(static_cast<size_t>(kSize) * kSize, 3);
    const std::vector<float> xs = randomValues(kSize, 4);
    const RowMatrix a = Eigen::Map<const RowMatrix>(data.data(), kSize, kSize);
    const Eigen::VectorXf x = Eigen::Map<const Eigen::VectorXf>(xs.data(), kSize);
    Eigen::VectorXf y(kSize);
    for (auto _ : state) {
        y.noalias() = a * x;
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(MatrixVector_Eigen)->Unit(benchmark::kMicrosecond);

// Both transforms run in place on a fresh copy of the same data each time.
void Fft_KvMath(benchmark::State& state) {
    const KernelPath path(state);
    const std::vector<float> input = randomValues(2 * kPoints, 5);
    std::vector<float> data(2 * kPoints + 1);
    for (auto _ : state) {
        std::memcpy(data.data() + 1, input.data(), input.size() * sizeof(float));
        FFTDiscrete(data.data(), kPoints, -1);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(Fft_KvMath)->Apply(KernelPaths)->Unit(benchmark::kMicrosecond);

void Fft_Fftw(benchmark::State& state) {
    const std::vector<float> input = randomValues(2 * kPoints, 5);
    fftwf_complex* data = fftwf_alloc_complex(kPoints);
    fftwf_plan plan = fftwf_plan_dft_1d(kPoints, data, data, FFTW_FORWARD, FFTW_MEASURE);
    for (auto _ : state) {
        std::memcpy(data, input.data(), input.size() * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}
BENCHMARK(Fft_Fftw)->Unit(benchmark::kMicrosecond);

// What the copy of the input alone costs in the two transform timings.
void Fft_CopyOnly(benchmark::State& state) {
    const std::vector<float> input = randomValues(2 * kPoints, 5);
    std::vector<float> data(2 * kPoints + 1);
    for (auto _ : state) {
        std::memcpy(data.data() + 1, input.data(), input.size() * sizeof(float));
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Fft_CopyOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
