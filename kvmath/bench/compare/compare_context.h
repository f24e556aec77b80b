#pragma once
// What a comparison run measured against: the flags the peer was compiled
// with, and which of our kernel paths each benchmark ran on.
#include "numerics/simd.h"

#include <benchmark/benchmark.h>

#include <string>

#ifndef COMPARE_PEER_FLAGS
#define COMPARE_PEER_FLAGS "the project's defaults"
#endif

namespace {

// 2: AVX-512, 1: AVX (and AVX2/FMA where the kernel uses them), 0: SSE2.
inline const char* pathName(int path) { return path == 2 ? "avx512" : path == 1 ? "avx" : "sse2"; }

inline bool pathOffered(int path) {
    const bool avx = kvmath::UseAvx(true);
    const bool avx512 = kvmath::UseAvx512(true);
    return path == 0 || (path == 1 && avx) || (path == 2 && avx512);
}

// Registers one run per kernel path the processor offers, best first.
inline void KernelPaths(benchmark::internal::Benchmark* b) {
    for (int path = 2; path >= 0; --path)
        if (pathOffered(path)) b->Arg(path);
}

// Switches the kernels to the path of the benchmark's argument for its run.
class KernelPath {
public:
    explicit KernelPath(benchmark::State& state) {
        const int path = static_cast<int>(state.range(0));
        kvmath::UseAvx(path >= 1);
        kvmath::UseAvx512(path >= 2);
        state.SetLabel(pathName(path));
    }
    ~KernelPath() {
        kvmath::UseAvx(true);
        kvmath::UseAvx512(true);
    }
    KernelPath(const KernelPath&) = delete;
    KernelPath& operator=(const KernelPath&) = delete;
};

const bool contextAdded = [] {
    benchmark::AddCustomContext("peer compiled with", COMPARE_PEER_FLAGS);
    std::string offered = "sse2";
    if (pathOffered(1)) offered += ", avx";
    if (pathOffered(2)) offered += ", avx512";
    benchmark::AddCustomContext("kvmath kernel paths offered", offered);
    benchmark::AddCustomContext("kvmath kernel chosen by default", pathOffered(2) ? "avx512" : pathOffered(1) ? "avx" : "sse2");
    return true;
}();

}  // namespace
