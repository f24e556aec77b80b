/*
 * Combines two spectra point by point by multiplying, dividing, subtracting or adding. It offers
 * two forms: uniform grids described by typ_wlinfo {start, end, step}, and sampled arrays with
 * explicit wavelengths. Each exported arithmetic routine passes an Op to uniform or sampled. These
 * bring both inputs onto one common grid with Interpolate or Interpolate2, then apply uniformValue
 * or sampledValue at each point. The file also trims a uniform spectrum to a new range, merges two
 * sampled spectra into one sorted list, works out the joined range of two split scans, and checks
 * point counts before a polynomial conversion.
 */
#include "kvmath/spectral_arithmetic.h"

#include "kvmath/interpolation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {

enum class Op { Multiply, Divide, Subtract, Add };

// A multiply keeps the finer step unless the two steps differ by more than 0.005, in which case it
// uses the coarser one. Steps of 1 and 2 give 2, while steps of 1.0 and 1.004 give 1.0. The other
// operations always use the coarser step.
float outputStep(Op op, float stepA, float stepB) {
    const float larger = std::max(stepA, stepB);
    if (op == Op::Multiply) return std::fabs(stepA - stepB) > 0.005f ? larger : std::min(stepA, stepB);
    return larger;
}

// Division by a magnitude at or below 1e-19 gives 0 when the numerator is also that small, and
// 1e14 otherwise. So 5/0 gives 1e14 and 0/0 gives 0.
float uniformValue(Op op, float a, float b) {
    switch (op) {
    case Op::Multiply: return a * b;
    case Op::Subtract: return a - b;
    case Op::Add: return a + b;
    case Op::Divide: break;
    }
    if (std::fabs(b) > 1e-19f) return a / b;
    return std::fabs(a) < 1e-19f ? 0.0f : 1e14f;
}

// For sampled spectra, any divisor below 1e-9 in magnitude gives 0, whatever the numerator.
float sampledValue(Op op, float a, float b) {
    switch (op) {
    case Op::Multiply: return a * b;
    case Op::Subtract: return a - b;
    case Op::Add: return a + b;
    case Op::Divide: break;
    }
    return std::fabs(b) < 1e-9f ? 0.0f : a / b;
}

// Exact float comparison; only identical ranges skip interpolation.
bool sameRange(const typ_wlinfo& a, const typ_wlinfo& b) {
    return a.start == b.start && a.end == b.end && a.step == b.step;
}

int uniform(Op op, const float* a, const typ_wlinfo* ra, const float* b, const typ_wlinfo* rb, float* out,
            typ_wlinfo* outRange) {
    if (!a || !ra || !b || !rb || !out || !outRange) return -1;
    // The output covers the overlap of the two ranges. For example, adding A over 380..780 with
    // step 5 to B over 400..700 with step 1 gives 400..700 with step 5.
    typ_wlinfo r{std::max(ra->start, rb->start), std::min(ra->end, rb->end), outputStep(op, ra->step, rb->step)};
    const int provisional = WLNumPts(&r);
    // The end is snapped to the last grid point, start + (count - 1)·step.
    r.end = static_cast<float>(provisional - 1) * r.step + r.start;
    *outRange = r;
    // -1 when the ranges do not overlap. The negated comparisons also reject NaN bounds.
    if (!(ra->start < rb->end) || !(ra->end > rb->start)) return -1;
    // Every step must be positive; a NaN step fails this test too.
    if (!(ra->step > 1e-15f) || !(rb->step > 1e-15f) || !(r.step > 1e-15f)) return -2;

    const int nA = WLNumPts(ra), nB = WLNumPts(rb), n = WLNumPts(&r);
    std::vector<float> va, vb;
    try {
        // Copies nA and nB values, so a and b must hold as many points as their own ranges.
        va.assign(a, a + nA);
        vb.assign(b, b + nB);
        if (!sameRange(*ra, *rb)) {
            std::vector<float> ra2(static_cast<size_t>(n)), rb2(static_cast<size_t>(n));
            // On -3, the vectors release their storage as the function returns.
            if (Interpolate(va.data(), ra, ra2.data(), &r) != 1) return -3;
            if (Interpolate(vb.data(), rb, rb2.data(), &r) != 1) return -3;
            va.swap(ra2);
            vb.swap(rb2);
        }
    } catch (const std::bad_alloc&) {
        return -4;
    }
    // Keeps the loop inside the shortest of the grid count and the two value lists; out must hold
    // n values.
    const int points = std::min({n, static_cast<int>(va.size()), static_cast<int>(vb.size())});
    for (int i = 0; i < points; ++i) out[i] = uniformValue(op, va[static_cast<size_t>(i)], vb[static_cast<size_t>(i)]);
    return 1;
}

int sampled(Op op, const float* wlA, const float* valA, int nA, const float* wlB, const float* valB, int nB,
            float* wlOut, float* valOut, int* countOut) {
    if (!valA || !valB || !valOut) return -1;
    // The common wavelengths and their count come from WavelengthRangePrep; any result other than
    // 1 from it becomes -1 here.
    if (WavelengthRangePrep(wlA, nA, wlB, nB, wlOut, countOut) != 1) return -1;
    const int n = *countOut;
    std::vector<float> b;
    try {
        // A negative count is treated as an empty grid.
        b.resize(static_cast<size_t>(std::max(n, 0)));
    } catch (const std::bad_alloc&) {
        return -3;
    }
    // A is interpolated straight into valOut, and then combined in place with B's values.
    if (Interpolate2(wlA, valA, nA, wlOut, valOut, n) != 1) return -2;
    if (Interpolate2(wlB, valB, nB, wlOut, b.data(), n) != 1) return -3;
    for (int i = 0; i < n; ++i) valOut[i] = sampledValue(op, valOut[i], b[static_cast<size_t>(i)]);
    return 1;
}

}  // namespace

extern "C" {

// The four functions below differ only in the Op they pass to uniform.
int MultiplySpectralFiles(const float* a, const typ_wlinfo* ra, const float* b, const typ_wlinfo* rb, float* out,
                          typ_wlinfo* outRange) {
    return uniform(Op::Multiply, a, ra, b, rb, out, outRange);
}
int DivideSpectralFiles(const float* a, const typ_wlinfo* ra, const float* b, const typ_wlinfo* rb, float* out,
                        typ_wlinfo* outRange) {
    return uniform(Op::Divide, a, ra, b, rb, out, outRange);
}
int SubtractSpectralFiles(const float* a, const typ_wlinfo* ra, const float* b, const typ_wlinfo* rb, float* out,
                          typ_wlinfo* outRange) {
    return uniform(Op::Subtract, a, ra, b, rb, out, outRange);
}
int AddSpectralFiles(const float* a, const typ_wlinfo* ra, const float* b, const typ_wlinfo* rb, float* out,
                     typ_wlinfo* outRange) {
    return uniform(Op::Add, a, ra, b, rb, out, outRange);
}

// The four functions below differ only in the Op they pass to sampled.
int MultiplySpectralFiles2(const float* wlA, const float* valA, int nA, const float* wlB, const float* valB, int nB,
                           float* wlOut, float* valOut, int* countOut) {
    return sampled(Op::Multiply, wlA, valA, nA, wlB, valB, nB, wlOut, valOut, countOut);
}
int DivideSpectralFiles2(const float* wlA, const float* valA, int nA, const float* wlB, const float* valB, int nB,
                         float* wlOut, float* valOut, int* countOut) {
    return sampled(Op::Divide, wlA, valA, nA, wlB, valB, nB, wlOut, valOut, countOut);
}
int SubtractSpectralFiles2(const float* wlA, const float* valA, int nA, const float* wlB, const float* valB, int nB,
                           float* wlOut, float* valOut, int* countOut) {
    return sampled(Op::Subtract, wlA, valA, nA, wlB, valB, nB, wlOut, valOut, countOut);
}
int AddSpectralFiles2(const float* wlA, const float* valA, int nA, const float* wlB, const float* valB, int nB,
                      float* wlOut, float* valOut, int* countOut) {
    return sampled(Op::Add, wlA, valA, nA, wlB, valB, nB, wlOut, valOut, countOut);
}

int TrimSpectralFile(float* values, const typ_wlinfo* range, float* newStart, float* newEnd) {
    if (!values || !range || !newStart || !newEnd) return -1;
    if (!(range->start < range->end)) return -1;
    // -2 for an empty or NaN requested range; the bounds are in-out arguments.
    if (!(*newStart < *newEnd)) return -2;
    // A range without grid points has nothing to cut.
    const int points = WLNumPts(range);
    if (points < 1) return -1;
    const float step = range->step;
    // Less than a step above a start of 0 (and wherever the grid rules refuse
    // {start, bound, step}) the count is 0, but the snapped bound is still a
    // point of the range: at least the first one is kept, and never more than
    // the range holds.
    int c = 1;
    float start = range->start;
    if (*newStart > range->start) {
        c = std::clamp(WLNumberPts(range->start, *newStart, step), 1, points);
        // Moves the start to grid point c. With start 380, step 5 and c = 5 this gives 400, and
        // the first 4 values are dropped.
        start = static_cast<float>(c - 1) * step + range->start;
    }
    // Points left once the c - 1 leading ones are dropped; this caps the kept count.
    const int available = points - (c - 1);
    int m;
    float end;
    if (*newEnd < range->end) {
        m = std::clamp(WLNumberPts(start, *newEnd, step), 1, available);
        end = static_cast<float>(m - 1) * step + start;
    } else {
        m = std::clamp(WLNumberPts(start, range->end, step), 1, available);
        // When the requested end reaches past the range, the old end is kept exactly rather than
        // snapped.
        end = range->end;
    }
    *newStart = start;
    *newEnd = end;
    // Shifts the kept values to the front in place. A forward copy is sound because each source
    // index is at or after its destination. Values beyond m are left unchanged.
    for (int i = 0; i < m; ++i) values[i] = values[c - 1 + i];
    return 1;
}

int AppendSpectralFiles(const float* wl1, const float* val1, int count1, const float* wl2, const float* val2,
                        int count2, float* wlOut, float* valOut, int* countOut) {
    if (!wl1 || !wl2) return -1;
    if (!val1 || !val2) return -2;
    // Error codes follow the order of the checks. Each input needs at least 5 points.
    if (count1 < 5 || count2 < 5) return -3;
    if (!wlOut || !valOut || !countOut) return -4;
    // *countOut carries the output capacity on entry and the stored count on return.
    if (*countOut < count1 + count2) return -5;
    std::vector<std::pair<float, float>> points;
    points.reserve(static_cast<size_t>(count1) + count2);
    for (int i = 0; i < count1; ++i) points.emplace_back(wl1[i], val1[i]);
    for (int i = 0; i < count2; ++i) points.emplace_back(wl2[i], val2[i]);
    auto byWavelength = [](const auto& p, const auto& q) { return p.first < q.first; };
    std::sort(points.begin(), points.end(), byWavelength);
    // Points closer than 0.05 nm merge into the one before; the merged one is
    // marked with a wavelength that sorts last and is then dropped.
    constexpr float kMarked = 99999.99f;
    // Each point is compared with the one just before it, and a point that has already been marked
    // carries the marked wavelength. So points at 500.00, 500.03 and 500.06 merge the first two,
    // while 500.06 stays on its own. An input point already at the marked wavelength is dropped as
    // well.
    for (size_t i = 1; i < points.size(); ++i) {
        if (std::fabs(points[i].first - points[i - 1].first) < 0.05f) {
            points[i - 1].second = (points[i - 1].second + points[i].second) / 2.0f;
            points[i].first = kMarked;
        }
    }
    // The stable sort moves marked points to the end and keeps the rest in their order.
    std::stable_sort(points.begin(), points.end(), byWavelength);
    while (!points.empty() && points.back().first == kMarked) points.pop_back();
    for (size_t i = 0; i < points.size(); ++i) {
        wlOut[i] = points[i].first;
        valOut[i] = points[i].second;
    }
    *countOut = static_cast<int>(points.size());
    return 1;
}

// Only the ranges are used; the value arrays are ignored and nothing is written to the output
// array.
int MergeSplitScans(const float*, const typ_wlinfo* range1, const float*, const typ_wlinfo* range2, float*,
                    typ_wlinfo* outRange) {
    if (!range1 || WLNumPts(range1) < 5) return -1;
    if (!range2 || WLNumPts(range2) < 5) return -2;
    if (range1->start == range2->start) return -3;
    if (range1->step != range2->step) return -4;
    typ_wlinfo joined{}, overlap{};
    // The scan that starts later must also end later. For example, 400..600 and 500..800 with step
    // 1 give a joined range of 400..800 and an overlap of 500..600.
    if (range2->start > range1->start) {
        if (!(range2->end > range1->end)) return -5;
        joined = {range1->start, range2->end, range1->step};
        overlap = {range2->start, range1->end, range1->step};
    } else {
        if (!(range1->end > range2->end)) return -6;
        joined = {range2->start, range1->end, range1->step};
        overlap = {range1->start, range2->end, range1->step};
    }
    // The overlap must hold at least one grid point. outRange is optional and is filled only on
    // success.
    if (WLNumPts(&overlap) < 1) return -7;
    if (outRange) *outRange = joined;
    return 1;
}

int InterpolateLinearArrayToPolyArray(const void*, const typ_wlinfo* range) {
    // Returns 1 when the range holds at least 3 points; the data is never read.
    return range && WLNumPts(range) >= 3 ? 1 : -1;
}

}  // extern "C"
