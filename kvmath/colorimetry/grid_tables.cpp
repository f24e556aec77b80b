#include "colorimetry/grid_tables.h"

#include "colorimetry/cie_tables.h"
#include "kvmath/cri.h"
#include "numerics/interpolation_internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace kvmath {
namespace {

// One source table: its wavelengths and values.
struct Source {
    const float* wl;
    const float* values;
    int count;
};

// Wavelengths start + i * step, as the table routines have always formed them.
std::vector<float> uniformWavelengths(float start, float step, int count) {
    std::vector<float> wl(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) wl[static_cast<size_t>(i)] = start + static_cast<float>(i) * step;
    return wl;
}

Source source(GridTableSet set, int t) {
    if (set == GridTableSet::Observers) {
        static const std::vector<float> wl = uniformWavelengths(360.0f, 1.0f, 471);
        return {wl.data(), t < 3 ? cie::kCmf1931[t] : cie::kCmf1964[t - 3], 471};
    }
    static const std::vector<float> wl = uniformWavelengths(360.0f, 2.0f, CRI_SAMPLE_POINTS_2NM);
    return {wl.data(), cie::kCriSamples2nm[t], CRI_SAMPLE_POINTS_2NM};
}

int tableCount(GridTableSet set) { return set == GridTableSet::Observers ? 6 : CRI_SAMPLES; }

std::shared_ptr<const GridTables> build(GridTableSet set, int method, const float* wl, int count) {
    auto g = std::make_shared<GridTables>();
    g->count = count;
    g->tables = tableCount(set);
    g->stride = (g->tables + 7) / 8 * 8;
    const size_t n = static_cast<size_t>(count);
    g->status.resize(static_cast<size_t>(g->tables));
    g->rows.resize(n * g->tables);
    g->lanes.assign(n * g->stride, 0.0f);
    for (int t = 0; t < g->tables; ++t) {
        const Source s = source(set, t);
        float* row = g->rows.data() + t * n;
        g->status[static_cast<size_t>(t)] = Resample(method, s.wl, s.values, s.count, wl, row, count);
        for (size_t j = 0; j < n; ++j) g->lanes[j * g->stride + t] = row[j];
    }
    return g;
}

// The arrays met last, the latest first. A station analyses on a handful of
// grids (the scan's own, the 1-nm grid of colour rendition, a few stored ones).
constexpr size_t kEntries = 12;

struct Entry {
    GridTableSet set;
    int method;
    std::vector<float> wl;
    std::shared_ptr<const GridTables> tables;
};

struct Cache {
    std::mutex lock;
    std::vector<Entry> entries;
};

Cache& cache() {
    static Cache c;
    return c;
}

bool matches(const Entry& e, GridTableSet set, int method, const float* wl, int count) {
    return e.set == set && e.method == method && e.wl.size() == static_cast<size_t>(count) &&
           std::memcmp(e.wl.data(), wl, sizeof(float) * static_cast<size_t>(count)) == 0;
}

// The entry for the key moved to the front; null when there is none.
std::shared_ptr<const GridTables> find(Cache& c, GridTableSet set, int method, const float* wl, int count) {
    for (size_t i = 0; i < c.entries.size(); ++i)
        if (matches(c.entries[i], set, method, wl, count)) {
            std::rotate(c.entries.begin(), c.entries.begin() + static_cast<long>(i),
                        c.entries.begin() + static_cast<long>(i) + 1);
            return c.entries.front().tables;
        }
    return nullptr;
}

}  // namespace

std::shared_ptr<const GridTables> TablesOnGrid(GridTableSet set, const float* wl, int count) {
    const int method = InterpolationMethodInUse();
    Cache& c = cache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (auto hit = find(c, set, method, wl, count)) return hit;
    }
    // Made outside the lock; should another caller have stored the same key
    // meanwhile, its tables are equal to these and the first stored is kept.
    try {
        std::shared_ptr<const GridTables> made = build(set, method, wl, count);
        Entry entry{set, method, std::vector<float>(wl, wl + count), made};
        std::lock_guard<std::mutex> guard(c.lock);
        if (auto stored = find(c, set, method, wl, count)) return stored;
        c.entries.insert(c.entries.begin(), std::move(entry));
        if (c.entries.size() > kEntries) c.entries.pop_back();
        return made;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace kvmath
