/*
 * Keeps a process-wide list of four-corner bins in the x, y plane, with one hit counter per bin.
 * Binning_Init copies the caller's BinQuad array and zeroes the counters. Binning_GetBin finds the
 * first bin containing a point, Binning_Add counts a hit there, and hits reads a counter back.
 * Until Init succeeds, or after Close, no bin is found.
 */
#include "kvmath/binning.h"

#include "colorimetry/binning_store.h"

#include <cstddef>
#include <vector>

namespace {

// The process-wide bin store: empty until Binning_Init succeeds.
struct BinStore {
    // bins and hits are always assigned or cleared together, so an index from Binning_GetBin
    // addresses both.
    std::vector<BinQuad> bins;
    std::vector<int> hits;
};

BinStore& store() {
    static BinStore s;
    return s;
}

int placeholder() { return 1; }

}  // namespace

extern "C" {

// Even-odd rule: each edge crossed by a ray from (x, y) towards +x toggles inside. The half-open
// test counts a shared vertex once and never admits a horizontal edge, so yj - yi is never 0 in
// the division. A unit square with the point (0.5, 0.5) crosses only the edge at x = 1 and gives
// 1.
int PointInPolygon(const float* xy, int n, float x, float y) {
    if (n <= 0 || !xy) return 0;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float xi = xy[2 * i], yi = xy[2 * i + 1];
        const float xj = xy[2 * j], yj = xy[2 * j + 1];
        const bool counts = (yi <= y && y < yj) || (yj <= y && y < yi);
        if (counts && xi + (y - yi) * (xj - xi) / (yj - yi) > x) inside = !inside;
    }
    return inside ? 1 : 0;
}

// The old store is cleared first, so a call returning -1 leaves it empty.
int Binning_Init(unsigned count, const void* bins) {
    BinStore& s = store();
    s.bins.clear();
    s.hits.clear();
    if (count == 0 || !bins) return -1;
    const auto* first = static_cast<const BinQuad*>(bins);
    s.bins.assign(first, first + count);
    s.hits.assign(count, 0);
    return 1;
}

int Binning_Close(void) {
    store().bins.clear();
    store().hits.clear();
    return 1;
}

// Where bins overlap, the lowest index wins.
int Binning_GetBin(float x, float y) {
    const BinStore& s = store();
    for (std::size_t c = 0; c < s.bins.size(); ++c)
        if (PointInPolygon(s.bins[c].xy, 4, x, y)) return static_cast<int>(c);
    return -1;
}

int Binning_Add(float x, float y) {
    const int c = Binning_GetBin(x, y);
    if (c < 0) return -1;
    ++store().hits[static_cast<std::size_t>(c)];
    return 1;
}


int Binning_Dump(void) { return placeholder(); }
int MarshalTestSimple(void) { return placeholder(); }
int MarshalTestCharStr(const char*) { return placeholder(); }
int MConst(float* const, int, double) { return placeholder(); }

}  // extern "C"

namespace kvmath::binning {
int hits(int index) {
    const BinStore& s = store();
    if (index < 0 || static_cast<std::size_t>(index) >= s.hits.size()) return -1;
    return s.hits[static_cast<std::size_t>(index)];
}
}  // namespace kvmath::binning

int CTextFileParse::ParseLine(void) { return placeholder(); }
