/*
 * Maps codes 0-10 to constant CIE tables and their uniform wavelength ranges; GetCIEData asks
 * tableForCode for the view, then copies values and range into the caller's buffers, returning -1
 * for an unknown code.
 */
#include "kvmath/cie_data.h"

#include "colorimetry/cie_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kvmath::cie {
namespace {

// 531 ones span 300-830 nm at 1 nm, the same range as the wide tables; built once on first call.
const std::array<float, 531>& equalEnergy() {
    static const std::array<float, 531> ones = [] {
        std::array<float, 531> a{};
        a.fill(1.0f);
        return a;
    }();
    return ones;
}

}  // namespace

bool tableForCode(int code, TableView* out) {
    const typ_wlinfo observer{360.0f, 830.0f, 1.0f};
    const typ_wlinfo wide{300.0f, 830.0f, 1.0f};
    const typ_wlinfo fiveNm{320.0f, 770.0f, 5.0f};
    TableView t{};
    switch (code) {
    case 0: case 1: case 2: t = {kCmf1931[code], 471, observer}; break;
    // Codes 3-5 shift down to rows 0-2 of the 1964 observer.
    case 3: case 4: case 5: t = {kCmf1964[code - 3], 471, observer}; break;
    case 6: t = {kIlluminantA, 531, wide}; break;
    case 7: t = {kIlluminantB, 91, fiveNm}; break;
    case 8: t = {kIlluminantC, 91, fiveNm}; break;
    case 9: t = {kIlluminantD65, 531, wide}; break;
    case 10: t = {equalEnergy().data(), 531, wide}; break;
    default: return false;
    }
    if (out) *out = t;
    return true;
}

}  // namespace kvmath::cie

extern "C" int GetCIEData(int code, float* values, typ_wlinfo* range) {
    kvmath::cie::TableView t{};
    if (!kvmath::cie::tableForCode(code, &t)) return -1;
    // The buffer must hold count floats, e.g. 531 for code 9.
    if (values) std::memcpy(values, t.values, static_cast<size_t>(t.count) * sizeof(float));
    if (range) *range = t.range;
    return 1;
}
