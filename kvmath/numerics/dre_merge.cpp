#include "kvmath/dre_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kvmath/filters.h"
#include "numerics/dre_merge_internal.h"

namespace {

// Steps below this maximum are taken whole; brighter ones are blended.
constexpr double kBlendFromCounts = 40000.0;
// Full scale of the first step; counts above it are saturation artefacts.
constexpr double kFirstStepCeiling = 65536.0;
constexpr int kMaskMargin = 8;

// A value of 200..1500 counts more than ten times off the mean of its
// neighbours and of the same pixel in the adjacent steps (scaled to this step's
// time) is a single-pixel outlier. A zero mean gives an infinite ratio, which
// counts as off. The last step is not examined.
void RepairOutliers(DREScanRecord& rec, int n, int P) {
    for (int k = 1; k < P - 1; ++k)
        for (int j = 1; j < n; ++j) {
            double* s = rec.step[j].spectrum;
            const double v = s[k];
            if (!(std::fabs(v) > 200 && std::fabs(v) < 1500)) continue;
            const double T = rec.step[j].integrationTimeMs;
            double sum = s[k - 1] + s[k + 1];
            int count = 2;
            if (j > 1) {
                sum += rec.step[j - 1].spectrum[k] * T / rec.step[j - 1].integrationTimeMs;
                ++count;
            }
            if (j < n - 1) {
                sum += rec.step[j + 1].spectrum[k] * T / rec.step[j + 1].integrationTimeMs;
                ++count;
            }
            const double avg = sum / count;
            if (std::fabs((v - avg) / avg) > 10) s[k] = avg;
        }
}

int Fail(DREStep& result, int P, int code) {
    std::fill(result.spectrum, result.spectrum + P, 0.0);
    result.integrationTimeMs = static_cast<float>(code);
    return code;
}

}  // namespace

namespace kvmath {

void DreOverlapMask(const double* s, int P, double low, double high, int wanted, DreMask& mask) {
    int previous = 0;
    for (;;) {
        for (int i = 0; i < P; ++i) mask[i] = s[i] > low ? kDreMatch : kDreBelow;
        for (int i = 0; i < P; ++i)
            if (s[i] > high)
                for (int t = std::max(0, i - kMaskMargin); t <= std::min(P - 1, i + kMaskMargin); ++t)
                    mask[t] = kDreTooBright;
        const int count = static_cast<int>(std::count(mask.begin(), mask.begin() + P, kDreMatch));
        if (count >= wanted || count <= previous) return;
        previous = count;
        low /= 2;
    }
}

}  // namespace kvmath

extern "C" int DREprocess(int /*reserved*/, DREScanRecord* rec) {
    if (!rec) return DRE_NO_RECORD;
    DREStep& result = rec->step[0];
    double* R = result.spectrum;
    result.integrationTimeMs = static_cast<float>(DRE_NO_PIXELS);
    const int P = rec->pixelCount;
    if (P < 1) return DRE_NO_PIXELS;
    if (P > DRE_MERGE_PIXELS) {
        result.integrationTimeMs = static_cast<float>(DRE_TOO_MANY_PIXELS);
        return DRE_TOO_MANY_PIXELS;
    }
    std::fill(R, R + P, 0.0);
    if (rec->status < 0) return rec->status;
    const int n = rec->stepCount;
    if (n < 1) return Fail(result, P, DRE_NO_STEPS);
    if (n > DRE_SLOTS - 1) return Fail(result, P, DRE_TOO_MANY_STEPS);

    if (rec->parametersSet == 0) {
        rec->lowThreshold = 100.0f;
        rec->highThreshold = 10000.0f;
        rec->minOverlapPixels = 20;
        rec->ratioTolerance = 0.0;
    }
    if (n >= 2 && P >= 3) RepairOutliers(*rec, n, P);
    // The brightest steps keep their raw counts; the two before them are
    // smoothed where their signal is weak.
    if (n >= 2) SNFilter(0, rec->step[n - 1].spectrum, P, 0.2, 0.0);
    if (n >= 3) SNFilter(0, rec->step[n - 2].spectrum, P, 0.1, 0.0);

    double copyIT = 0.0, lastIT = 0.0;
    int code = DRE_MERGED, reached = 1;
    kvmath::DreMask mask;
    for (int u = 1; u <= n; ++u) {
        reached = u;
        DREStep& st = rec->step[u];
        const double T = st.integrationTimeMs, M = st.maxCounts;
        if (u == 1 || M < kBlendFromCounts) {
            std::copy(st.spectrum, st.spectrum + P, R);
            if (u == 1)
                for (int i = 0; i < P; ++i) R[i] = std::min(R[i], kFirstStepCeiling);
            for (int i = 0; i < P; ++i)
                if (R[i] > 1.01 * M) R[i] = 1.01 * M;
            copyIT = T;
        } else {
            if (!(lastIT > 0)) {
                code = DRE_BLEND_AFTER_BAD_TIME;
                break;
            }
            // Bring the merged spectrum to this step's time, match the levels over
            // the pixels both see well, and take this step wherever it is not
            // too bright.
            const double toThisStep = T / lastIT;
            for (int i = 0; i < P; ++i) R[i] *= toThisStep;
            kvmath::DreOverlapMask(st.spectrum, P, rec->lowThreshold, rec->highThreshold, rec->minOverlapPixels, mask);
            double sumMerged = 0.0, sumStep = 0.0;
            bool any = false;
            for (int i = 0; i < P; ++i)
                if (mask[i] == kvmath::kDreMatch) {
                    sumMerged += R[i];
                    sumStep += st.spectrum[i];
                    any = true;
                }
            double E = any ? sumMerged / sumStep : 1.0;
            // Written so that a NaN ratio (an all-zero overlap) is refused as well.
            if (!(std::fabs(E - 1.0) <= rec->ratioTolerance)) E = 1.0;
            st.scale = E;
            for (int i = 0; i < P; ++i)
                if (mask[i] != kvmath::kDreTooBright) R[i] = st.spectrum[i] * E;
        }
        lastIT = T;
    }
    if (!(copyIT > 0) || !(rec->step[reached].integrationTimeMs > 0)) code = DRE_BAD_TIME;
    if (code != DRE_MERGED) return Fail(result, P, code);

    const double toCopiedTime = copyIT / rec->step[n].integrationTimeMs;
    for (int i = 0; i < P; ++i) R[i] *= toCopiedTime;
    result.integrationTimeMs = static_cast<float>(copyIT);
    return DRE_MERGED;
}
