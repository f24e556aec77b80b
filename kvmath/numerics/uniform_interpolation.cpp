#include "kvmath/interpolation.h"

#include "numerics/interpolation_internal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

// The target grid lies on the source grid (same step, start and end on source points).
bool coincides(const typ_wlinfo& src, const typ_wlinfo& dst, int* offset) {
    if (src.step != dst.step) return false;
    if (dst.start < src.start || dst.end > src.end) return false;
    const int i = static_cast<int>((dst.start - src.start) / src.step);
    const int j = static_cast<int>((src.end - dst.end) / src.step);
    if (std::fabs(src.start + static_cast<float>(i) * src.step - dst.start) >= 1e-6f) return false;
    if (std::fabs(dst.end + static_cast<float>(j) * src.step - src.end) >= 1e-6f) return false;
    *offset = i;
    return true;
}

}  // namespace

extern "C" int Interpolate(const float* src, const typ_wlinfo* srcRange, float* dst, const typ_wlinfo* dstRange) {
    if (!src || !srcRange || !dst || !dstRange) return -1;
    const int nSrc = WLNumPts(srcRange);
    const int nDst = WLNumPts(dstRange);
    int offset = 0;
    if (nDst > 3 && nSrc > 0 && coincides(*srcRange, *dstRange, &offset) && offset + nDst <= nSrc) {
        std::copy(src + offset, src + offset + nDst, dst);
        return 1;
    }
    if (nSrc < 4 || nDst < 4) return -1;
    std::vector<float> wl;
    try {
        wl.resize(static_cast<size_t>(nSrc));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int i = 0; i < nSrc; ++i) wl[static_cast<size_t>(i)] = srcRange->start + static_cast<float>(i) * srcRange->step;
    for (int k = 0; k < nDst; ++k) {
        const float m = dstRange->start + static_cast<float>(k) * dstRange->step;
        const float o = std::clamp((m - srcRange->start) / srcRange->step, -1e9f, 1e9f);
        const int j = static_cast<int>(o);
        if (o == static_cast<float>(j) && j >= 0 && j < nSrc) {
            dst[k] = src[j];
            continue;
        }
        // Targets up to three source steps outside take the part of the seven-point
        // window that exists; targets further out take their window from the
        // nearest end, so no point outside the source is read.
        const int centre = (j >= -3 && j <= nSrc + 2) ? j : std::clamp(j, 0, nSrc - 1);
        float value = 0.0f;
        if (kvmath::PolynomialWindow(wl.data(), src, nSrc, centre, m, &value) == 1) dst[k] = value;
        else dst[k] = src[centre];
    }
    return 1;
}
