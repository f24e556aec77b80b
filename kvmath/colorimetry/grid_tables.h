#pragma once
// Built-in tables resampled onto the wavelengths of a caller's spectrum, kept for
// the wavelength arrays met last: every scan of an instrument shares one array,
// so each table is resampled once instead of on every analysis.
#include <memory>
#include <vector>

namespace kvmath {

enum class GridTableSet {
    Observers,   // table codes 0-5: x-bar, y-bar, z-bar, then x-bar10, y-bar10, z-bar10
    CriSamples,  // the sixteen samples of the colour rendering index, from their 2-nm table
};

// The tables of one set on one wavelength array, each as Interpolate2 puts it
// there (by the method in use when they were made), with that call's status.
struct GridTables {
    int count = 0;  // wavelengths
    int tables = 0;
    int stride = 0;  // lanes per wavelength: the table count rounded up to 8
    std::vector<int> status;
    std::vector<float> rows;   // rows[t * count + j]: table t at wavelength j
    std::vector<float> lanes;  // lanes[j * stride + t]: the same interleaved, padded with 0
    const float* row(int t) const { return rows.data() + static_cast<size_t>(t) * count; }
};

// The set on wl[0 .. count - 1]; null when there is no memory for it. Safe for
// concurrent callers: an entry, once made, is never changed.
std::shared_ptr<const GridTables> TablesOnGrid(GridTableSet set, const float* wl, int count);

}  // namespace kvmath
