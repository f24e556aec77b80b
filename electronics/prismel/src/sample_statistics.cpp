/*
 * Computes per-point statistics over a set of spectra, correlates paired data, and merges two
 * spectral channels onto one grid, then binds every method to an ordinal. CSampleStatistics and
 * CBlockStatistics both read values laid out spectrum after spectrum, so point i of spectrum j
 * sits at i plus j times the spectrum length. From that layout they produce each point's mean and
 * sample standard deviation, plus the smallest and largest deviation and where each occurs.
 * CPairedData holds two equal-length arrays, owned or borrowed. CSpectrumMerge feeds each channel
 * through its own resampler and needs channels, step and range set before Merge lays both onto one
 * step grid, filling uncovered points with a fixed value.
 */
#include "prismel/sample_statistics.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ordinal_thunks.h"

namespace {

// Zero-filled buffer of n doubles, null when allocation fails; callers release it with std::free.
double* allocDoubles(size_t n) { return static_cast<double*>(std::calloc(n, sizeof(double))); }

// Smallest and largest value with the position where each first occurs.
void rangeOf(const double* v, int n, double* lo, double* hi, int* loAt, int* hiAt) {
    *lo = *hi = v[0];
    *loAt = *hiAt = 0;
    // n must be at least one, as v[0] is read before the loop.
    for (int i = 1; i < n; ++i) {
        // Strict comparisons keep the first index on ties: for 2, 1, 1 the minimum index stays 1.
        if (v[i] < *lo) {
            *lo = v[i];
            *loAt = i;
        }
        if (v[i] > *hi) {
            *hi = v[i];
            *hiAt = i;
        }
    }
}

}  // namespace

// ---- CSampleStatistics ----

CSampleStatistics::CSampleStatistics() : ownsData(false) { Clear(kInitialise); }

CSampleStatistics::~CSampleStatistics() { Clear(kResults | kData); }

// Flags combine. kResults frees the result arrays and kData releases the data. kInitialise alone,
// as the constructor passes it, zeroes every field without freeing anything, because nothing is
// allocated yet.
void CSampleStatistics::Clear(int flags) {
    const bool initialiseOnly = flags & kInitialise;
    if (flags & kResults) {
        std::free(means);
        std::free(stdDevs);
        means = stdDevs = nullptr;
        if (!initialiseOnly) {
            minIndex = maxIndex = 0;
            minStdDev = maxStdDev = meanStdDev = 0;
        }
    }
    if (flags & kData) {
        // Borrowed data stays with the caller; only a copy made by SetData is freed here.
        if (ownsData) std::free(data);
        if (!initialiseOnly) {
            data = nullptr;
            ownsData = false;
            pointCount = spectrumCount = 0;
        }
    }
    // Runs last, so with kInitialise every pointer and count ends at zero whatever else the call
    // freed.
    if (initialiseOnly) {
        pointCount = spectrumCount = 0;
        data = nullptr;
        minIndex = maxIndex = 0;
        minStdDev = maxStdDev = meanStdDev = 0;
        means = stdDevs = nullptr;
    }
}

// On any failure the previous data and results stay in place, because Clear runs only after the
// copy has succeeded.
bool CSampleStatistics::SetData(const double* values, int points, int spectra, bool copy) {
    if (!values || points < 1 || spectra < 1) return false;
    const size_t n = static_cast<size_t>(points) * static_cast<size_t>(spectra);
    // The product is formed in size_t and capped at INT_MAX, so 100000 points by 30000 spectra
    // (3e9 values) is refused.
    if (n > static_cast<size_t>(INT_MAX)) return false;
    // Without copy the caller's array is borrowed and must outlive its use here; const is removed
    // only so it can be stored.
    double* stored = const_cast<double*>(values);
    if (copy) {
        stored = static_cast<double*>(std::malloc(n * sizeof(double)));
        if (!stored) return false;
        std::memcpy(stored, values, n * sizeof(double));
    }
    // Clear comes after the copy, so handing back the array already stored, with copy set, still
    // reads valid memory.
    Clear(kResults | kData);
    data = stored;
    ownsData = copy;
    pointCount = points;
    spectrumCount = spectra;
    return true;
}

// Replaces any earlier results; after an allocation failure none remain, so the getters return
// false.
bool CSampleStatistics::Compute() {
    if (pointCount < 1 || spectrumCount < 1 || !data) return false;
    Clear(kResults);
    const size_t n = static_cast<size_t>(pointCount);
    means = allocDoubles(n);
    stdDevs = allocDoubles(n);
    if (!means || !stdDevs) {
        Clear(kResults);
        return false;
    }
    for (int i = 0; i < pointCount; ++i) {
        double sum = 0;
        // With 4 points, point 1 of spectrum 2 is element 1 + 2 * 4 = 9.
        for (int j = 0; j < spectrumCount; ++j) sum += data[i + static_cast<size_t>(j) * n];
        means[i] = sum / spectrumCount;
        double squares = 0;
        for (int j = 0; j < spectrumCount; ++j) {
            const double d = data[i + static_cast<size_t>(j) * n] - means[i];
            squares += d * d;
        }
        // Sample deviation divides by spectrumCount - 1: values 1 and 3 have mean 2, squares 2,
        // deviation sqrt(2 / 1), about 1.414.
        stdDevs[i] = std::sqrt(squares / (spectrumCount - 1));
    }
    double sum = 0;
    for (int i = 0; i < pointCount; ++i) sum += stdDevs[i];
    // A plain average of the per-point deviations, not a pooled deviation.
    meanStdDev = sum / pointCount;
    rangeOf(stdDevs, pointCount, &minStdDev, &maxStdDev, &minIndex, &maxIndex);
    return true;
}

bool CSampleStatistics::GetMeans(double* out) {
    // out must hold pointCount doubles. The getters test the result arrays to tell whether Compute
    // has succeeded since the last SetData or Clear.
    if (!out || !means || pointCount < 1) return false;
    std::memcpy(out, means, sizeof(double) * static_cast<size_t>(pointCount));
    return true;
}

bool CSampleStatistics::GetStdDevs(double* out) {
    if (!out || !stdDevs || pointCount < 1) return false;
    std::memcpy(out, stdDevs, sizeof(double) * static_cast<size_t>(pointCount));
    return true;
}

bool CSampleStatistics::GetMeanStdDev(double* out) {
    if (!out || !stdDevs || pointCount < 1) return false;
    *out = meanStdDev;
    return true;
}

bool CSampleStatistics::GetStdDevRange(double* smallest, double* largest) {
    if (!smallest || !largest || !stdDevs || pointCount < 1) return false;
    *smallest = minStdDev;
    *largest = maxStdDev;
    return true;
}

bool CSampleStatistics::GetStdDevRangeIndex(int* smallest, int* largest) {
    if (!smallest || !largest || !stdDevs || pointCount < 1) return false;
    *smallest = minIndex;
    *largest = maxIndex;
    return true;
}

int CSampleStatistics::GetPointCount() { return pointCount; }

// ---- CBlockStatistics ----

CBlockStatistics::CBlockStatistics()
    : means(nullptr), stdDevs(nullptr), minStdDev(0), maxStdDev(0), minIndex(0), maxIndex(0) {}

CBlockStatistics::~CBlockStatistics() {
    std::free(means);
    std::free(stdDevs);
}

// Drops earlier results first. Returns false when either buffer is missing; a buffer that did
// allocate is kept and freed by the next Allocate or the destructor.
bool CBlockStatistics::Allocate(unsigned points) {
    std::free(means);
    std::free(stdDevs);
    means = stdDevs = nullptr;
    minStdDev = maxStdDev = 0;
    if (points == 0) return false;
    means = allocDoubles(points);
    stdDevs = allocDoubles(points);
    return means && stdDevs;
}

bool CBlockStatistics::Compute(int points, const double* block) {
    // A spectrum of the block has 2048 values: more points would read the next one.
    if (points < 1 || points > kBlockPoints || !block) return false;
    if (!Allocate(static_cast<unsigned>(points))) return false;
    for (int i = 0; i < points; ++i) {
        double sum = 0;
        // The block holds kSpectra spectra, each kBlockPoints long, whatever points is; points
        // only limits how many leading columns are used.
        for (int k = 0; k < kSpectra; ++k) sum += block[i + k * kBlockPoints];
        means[i] = sum / kSpectra;
        double squares = 0;
        for (int k = 0; k < kSpectra; ++k) {
            const double d = block[i + k * kBlockPoints] - means[i];
            squares += d * d;
        }
        stdDevs[i] = std::sqrt(squares / (kSpectra - 1));
    }
    rangeOf(stdDevs, points, &minStdDev, &maxStdDev, &minIndex, &maxIndex);
    return true;
}

// Null pointers are skipped. The deviations read zero after Allocate until Compute succeeds.
void CBlockStatistics::GetStdDevRange(double* smallest, double* largest) {
    if (smallest) *smallest = minStdDev;
    if (largest) *largest = maxStdDev;
}

void CBlockStatistics::GetStdDevRangeIndex(int* smallest, int* largest) {
    if (smallest) *smallest = minIndex;
    if (largest) *largest = maxIndex;
}

// ---- CPairedData ----

CPairedData::CPairedData() : count(0), ownsData(false), x(nullptr), y(nullptr) {}

CPairedData::~CPairedData() { Free(false); }

// Free(false), as the destructor calls it, only gives back owned arrays; reset also forgets
// borrowed arrays and the count.
void CPairedData::Free(bool reset) {
    if (ownsData) {
        std::free(x);
        std::free(y);
        // Freed arrays are forgotten, so nothing reads them afterwards.
        x = y = nullptr;
        ownsData = false;
    }
    if (reset) {
        x = y = nullptr;
        count = 0;
    }
}

// Previous contents are released before the arguments are checked, so a refused call leaves the
// object empty.
bool CPairedData::SetData(const double* xs, const double* ys, unsigned n, bool copy) {
    Free(true);
    if (!xs || !ys || n > static_cast<unsigned>(INT_MAX)) return false;
    if (copy) {
        x = static_cast<double*>(std::malloc(sizeof(double) * n + 1));
        y = static_cast<double*>(std::malloc(sizeof(double) * n + 1));
        if (!x || !y) {
            std::free(x);
            std::free(y);
            x = y = nullptr;
            return false;
        }
        std::memcpy(x, xs, sizeof(double) * n);
        std::memcpy(y, ys, sizeof(double) * n);
        ownsData = true;
    } else {
        x = const_cast<double*>(xs);
        y = const_cast<double*>(ys);
    }
    // n of zero is accepted here; Correlation then refuses it.
    count = static_cast<int>(n);
    return true;
}

// Pearson coefficient. For x = 1, 2, 3 and y = 2, 4, 6 the means are 2 and 4, sxy = 4, sxx = 2 and
// syy = 8, so r = 4 / sqrt(16) = 1.
bool CPairedData::Correlation(double* out) {
    if (!out || !x || !y || count < 1) return false;
    // Every point counts, however many there are.
    double mx = 0, my = 0;
    for (int i = 0; i < count; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= count;
    my /= count;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < count; ++i) {
        const double dx = x[i] - mx, dy = y[i] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    const double product = sxx * syy;
    // A constant series makes the product zero, and NaN also fails the test, so both return false.
    if (!(product > 0)) return false;
    double r = sxy / std::sqrt(product);
    // Clamping keeps rounding from pushing r just past plus or minus one.
    if (r > 1) r = 1;
    if (r < -1) r = -1;
    *out = r;
    return true;
}

// ---- CSpectrumMerge ----

CSpectrumMerge::CSpectrumMerge()
    : xA(nullptr),
      yA(nullptr),
      xB(nullptr),
      yB(nullptr),
      resolutionA(0),
      resolutionB(0),
      countA(0),
      countB(0),
      step(0),
      start(0),
      end(0),
      gridCount(0),
      crossover(0),
      fillValue(0),
      startA(0),
      endA(0),
      startB(0),
      endB(0),
      autoStep(true) {}

CSpectrumMerge::~CSpectrumMerge() = default;

// The arrays are borrowed and stored only if the resampler accepts them. Once both resolutions are
// nonzero and SetStep was never called, the step follows the finer one: 0.5 and 2 give 0.5.
int CSpectrumMerge::SetChannelA(double* x, double* y, int count, double resolution) {
    if (resolution < 0) return -1;
    if (resamplerA.SetInput(x, y, count) != 0) return -2;
    xA = x;
    yA = y;
    countA = count;
    resolutionA = resolution;
    if (autoStep && resolutionA != 0 && resolutionB != 0) step = std::fmin(resolutionA, resolutionB);
    return 0;
}

int CSpectrumMerge::SetChannelB(double* x, double* y, int count, double resolution) {
    if (resolution < 0) return -1;
    if (resamplerB.SetInput(x, y, count) != 0) return 1;
    xB = x;
    yB = y;
    countB = count;
    resolutionB = resolution;
    if (autoStep && resolutionA != 0 && resolutionB != 0) step = std::fmin(resolutionA, resolutionB);
    return 0;
}

// Permanently turns off the automatic step. For start 10, end 20 and step 3: trunc(6.67) = 6,
// minus trunc(3.33 + 0.99) = 4, plus 1, gives 3 grid points (12, 15, 18).
int CSpectrumMerge::SetStep(double s) {
    autoStep = false;
    step = s;
    if (step > 0) gridCount = static_cast<int>(std::trunc(end / step) - std::trunc(start / step + 0.99) + 1);
    return 0;
}

// Needs start < end with the crossover between them, else returns 1 and keeps the old range.
// gridCount is refreshed only once a step exists, so with an automatic step set the channels first
// or Merge returns -11.
int CSpectrumMerge::SetRange(double s, double e, double c) {
    if (s > c || e < c || s >= e) return 1;
    start = s;
    end = e;
    crossover = c;
    if (step > 0) gridCount = static_cast<int>(std::trunc(end / step) - std::trunc(start / step + 0.5) + 1);
    return 0;
}

int CSpectrumMerge::SetFillValue(double v) {
    fillValue = v;
    return 0;
}

double CSpectrumMerge::GetStep() { return step; }
int CSpectrumMerge::GetGridCount() { return gridCount; }

// Snaps each channel's ends inward to its own resolution and the range and crossover to the step.
// The output is then built as: fill before A, A up to the crossover, fill across any gap, B from
// the crossover, and fill after B. Returns 1 if any fill was used, 0 if none, and a negative code
// on failure. start, end and crossover are overwritten with the snapped values.
int CSpectrumMerge::Merge(double* xOut, double* yOut, int* countOut) {
    if (countA < 1 || countB < 1 || !xA || !xB) return -1;
    if (!(step > 0)) return -2;
    // A channel without a resolution has no range on its own grid.
    if (!(resolutionA > 0) || !(resolutionB > 0)) return -3;
    if (resamplerA.SetStep(step) != 0) return -4;
    if (resamplerB.SetStep(step) != 0) return -5;

    // xA[0] = 401.3 with resolution 0.5 gives trunc(802.6 + 0.99) = 803, so startA = 401.5.
    startA = std::trunc(xA[0] / resolutionA + 0.99) * resolutionA;
    endA = std::trunc(xA[countA - 1] / resolutionA) * resolutionA;
    startB = std::trunc(xB[0] / resolutionB + 0.99) * resolutionB;
    endB = std::trunc(xB[countB - 1] / resolutionB) * resolutionB;
    crossover = std::trunc(crossover / step + 0.5) * step;
    start = std::trunc(start / step + 0.99) * step;
    end = std::trunc(end / step) * step;

    // A stops at whichever comes first, its own end or the crossover; B starts at whichever comes
    // later.
    const double aEnd = std::fmin(endA, crossover);
    const double bStart = std::fmax(startB, crossover);
    std::vector<double> xs, ys;
    bool filled = false;
    auto fill = [&](double x) {
        xs.push_back(x);
        ys.push_back(fillValue);
        filled = true;
    };

    // Leading fill up to the first point of channel A.
    if (startA > start) {
        double x = start;
        // Fills while at least one whole step remains before startA. For start 400, startA 401.5
        // and step 0.5 this fills 400, 400.5 and 401, and start becomes 401.5.
        for (int k = 1; std::trunc((startA - x) / step) >= 1; ++k) {
            fill(x);
            x = start + k * step;
        }
        start = x;
    }

    // Channel A, then B, each resampled with the merge step.
    auto resample = [&](CResampler& r, double from, double to, int rangeError, int outputError, int resampleError) {
        // A negative count means the resampler rejected the range. The vectors are grown first so
        // the resampler writes straight into them.
        r.SetRangeSnapped(from, to);
        const int n = r.UpdateCount();
        if (n < 0) return rangeError;
        const size_t at = xs.size();
        xs.resize(at + static_cast<size_t>(n));
        ys.resize(at + static_cast<size_t>(n));
        if (n == 0) return 0;
        if (r.SetOutput(xs.data() + at, ys.data() + at) != 0) return outputError;
        if (r.Resample() != 0) return resampleError;
        return 0;
    };
    if (int rc = resample(resamplerA, start, aEnd, -6, -7, -8); rc != 0) return rc;
    // No double point at the crossover: the first B point takes the last A point's place.
    if (std::fabs(bStart - aEnd) < step && !xs.empty()) {
        xs.pop_back();
        ys.pop_back();
    }
    // Marks where A ends, so the gap fill can be inserted there after B is appended.
    const size_t gapAt = xs.size();
    if (int rc = resample(resamplerB, bStart, std::fmin(end, endB), -7, -9, -10); rc != 0) return rc;
    // Gap between the channels: inserted before the B points.
    std::vector<double> gapX;
    // Starts one step past aEnd; the half-step margin keeps bStart itself out of the gap.
    for (double x = aEnd + step; x < bStart - step / 2; x += step) gapX.push_back(x);
    if (!gapX.empty()) {
        xs.insert(xs.begin() + static_cast<std::ptrdiff_t>(gapAt), gapX.begin(), gapX.end());
        ys.insert(ys.begin() + static_cast<std::ptrdiff_t>(gapAt), gapX.size(), fillValue);
        filled = true;
    }
    // Trailing fill past B's last point, up to just short of end.
    for (double x = endB + step; x < end - step / 2; x += step) fill(x);

    // The caller's arrays hold the grid count: nothing is written beyond it.
    if (!xOut || !yOut || !countOut || xs.size() > static_cast<size_t>(gridCount > 0 ? gridCount : 0)) return -11;
    std::memcpy(xOut, xs.data(), xs.size() * sizeof(double));
    std::memcpy(yOut, ys.data(), ys.size() * sizeof(double));
    *countOut = static_cast<int>(xs.size());
    return filled ? 1 : 0;
}

namespace prismel {

// Member entries take the object pointer as their first argument, and constructor entries take the
// storage to build in. The table sorts the ordinals, so their order here has no effect.
OrdinalSpan StatisticsOrdinals() {
    using S = CSampleStatistics;
    using B = CBlockStatistics;
    using P = CPairedData;
    using M = CSpectrumMerge;
    static const PrismelOrdinal entries[] = {
        PRISMEL_PLAIN(935, "CSampleStatistics::CSampleStatistics", Construct<S>),
        PRISMEL_PLAIN(936, "CSampleStatistics::~CSampleStatistics", Destroy<S>),
        PRISMEL_MEMBER(946, "CSampleStatistics::SetData", &S::SetData),
        PRISMEL_MEMBER(938, "CSampleStatistics::Compute", &S::Compute),
        PRISMEL_MEMBER(939, "CSampleStatistics::Clear", &S::Clear),
        PRISMEL_MEMBER(940, "CSampleStatistics::GetMeans", &S::GetMeans),
        PRISMEL_MEMBER(942, "CSampleStatistics::GetStdDevs", &S::GetStdDevs),
        PRISMEL_MEMBER(941, "CSampleStatistics::GetMeanStdDev", &S::GetMeanStdDev),
        PRISMEL_MEMBER(943, "CSampleStatistics::GetStdDevRange", &S::GetStdDevRange),
        PRISMEL_MEMBER(944, "CSampleStatistics::GetStdDevRangeIndex", &S::GetStdDevRangeIndex),
        PRISMEL_MEMBER(945, "CSampleStatistics::GetPointCount", &S::GetPointCount),
        PRISMEL_PLAIN(71, "CBlockStatistics::CBlockStatistics", Construct<B>),
        PRISMEL_PLAIN(96, "CBlockStatistics::~CBlockStatistics", Destroy<B>),
        PRISMEL_MEMBER(144, "CBlockStatistics::Allocate", &B::Allocate),
        PRISMEL_MEMBER(152, "CBlockStatistics::Compute", &B::Compute),
        PRISMEL_MEMBER(236, "CBlockStatistics::GetStdDevRange", &B::GetStdDevRange),
        PRISMEL_MEMBER(237, "CBlockStatistics::GetStdDevRangeIndex", &B::GetStdDevRangeIndex),
        PRISMEL_PLAIN(656, "CPairedData::CPairedData", Construct<P>),
        PRISMEL_PLAIN(657, "CPairedData::~CPairedData", Destroy<P>),
        PRISMEL_MEMBER(661, "CPairedData::SetData", &P::SetData),
        PRISMEL_MEMBER(660, "CPairedData::Free", &P::Free),
        PRISMEL_MEMBER(659, "CPairedData::Correlation", &P::Correlation),
        PRISMEL_PLAIN(56, "CSpectrumMerge::CSpectrumMerge", Construct<M>),
        PRISMEL_PLAIN(87, "CSpectrumMerge::~CSpectrumMerge", Destroy<M>),
        PRISMEL_MEMBER(361, "CSpectrumMerge::SetChannelA", &M::SetChannelA),
        PRISMEL_MEMBER(362, "CSpectrumMerge::SetChannelB", &M::SetChannelB),
        PRISMEL_MEMBER(341, "CSpectrumMerge::SetStep", &M::SetStep),
        PRISMEL_MEMBER(342, "CSpectrumMerge::SetRange", &M::SetRange),
        PRISMEL_MEMBER(345, "CSpectrumMerge::SetFillValue", &M::SetFillValue),
        PRISMEL_MEMBER(175, "CSpectrumMerge::GetStep", &M::GetStep),
        PRISMEL_MEMBER(213, "CSpectrumMerge::GetGridCount", &M::GetGridCount),
        PRISMEL_MEMBER(214, "CSpectrumMerge::Merge", &M::Merge),
    };
    return entries;
}

}  // namespace prismel
