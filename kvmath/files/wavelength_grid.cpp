/*
 * Builds and compares wavelength grids, converts lengths between units, and looks up unit names in
 * a fixed table. A grid is a start, end and step. gridValid and gridCount are the shared checks,
 * so WLNumPts, WLNumberPts and WavelengthCreateArray agree on which grids exist and how many
 * points each has. WavelengthRangePrep picks a common grid for two measured wavelength arrays. The
 * unit-name functions copy into static buffers, and the MarshalTest functions fill caller memory
 * with fixed patterns.
 */
#include "kvmath/wavelength_grid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The validity tests shared by every routine that takes a grid, in their order.
bool gridValid(float start, float end, float step) {
    // The step is compared with end itself, not with end minus start.
    if (start < 0.0f) return false;
    if (start > end) return false;
    if (static_cast<double>(step) < 1e-7) return false;
    if (step > end) return false;
    return true;
}

int gridCount(float start, float end, float step) {
    if (!gridValid(start, end, step)) return 0;
    const float span = end - start;  // single precision, as the count has always been formed
    // The extra 0.001 absorbs float error before truncation. Start 380, end 830, step 5 gives 450
    // / 5 + 1.001 = 91.001, so 91 points, and a quotient that comes out at 89.9999 still gives 91.
    const double n = static_cast<double>(span) / static_cast<double>(step) + 1.001;
    // NaN inputs pass the comparisons above; huge spans would not fit an int.
    if (!(n >= 0.0) || n >= 2147483647.0) return 0;
    return static_cast<int>(n);
}

struct FeathraUnit {
    const char* fullName;
    const char* abbrMicro;   // with the sign "\xB5"
    const char* abbrSpelled; // with "micro"
};

constexpr FeathraUnit kFeathraUnits[] = {
    {"Unitless", "N/A", "N/A"},
    {"Raw A/D", "Counts", "Counts"},
    {"Raw Photo Current", "Amps", "Amps"},
    {"Radiant Flux", "\xB5Watts", "microWatts"},
    {"Radiance", "\xB5W/(cm\xB2*nm*sr)", "microWatts/(cm\xB2*nm*sr)"},
    {"Irradiance", "\xB5W/(cm\xB2*nm)", "microWatts/(cm\xB2*nm)"},
    {"Absolute Responsivity", "Amps/Watt", "Amps/Watt"},
    {"Absolute Responsivity\xB2", "Amps/(Watt/cm\xB2)", "Amps/(Watt/cm\xB2)"},
    {"Relative Responsivity", "N/A", "N/A"},
    {"Transmittance", "N/A", "N/A"},
    {"Reflectance", "N/A", "N/A"},
    {"% Transmittance", "N/A", "N/A"},
    {"% Reflectance", "N/A", "N/A"},
    {"Absorbance", "N/A", "N/A"},
    {"Standard Deviation", "N/A", "N/A"},
    {"Index of Refraction", "N/A", "N/A"},
    {"% Coefficient of Variance", "N/A", "N/A"},
};
constexpr int kFeathraUnitCount = static_cast<int>(sizeof kFeathraUnits / sizeof kFeathraUnits[0]);

const FeathraUnit& feathraUnit(int type) {
    // Any type outside the table falls back to entry 0.
    return kFeathraUnits[(type < 0 || type >= kFeathraUnitCount) ? 0 : type];
}

template <size_t N>
const char* intoBuffer(char (&buffer)[N], const char* text) {
    // Cut to N - 1 characters and always terminated.
    std::snprintf(buffer, N, "%s", text);
    return buffer;
}

float scaled(float value, double factor) { return static_cast<float>(static_cast<double>(value) * factor); }
float divided(float value, double factor) { return static_cast<float>(static_cast<double>(value) / factor); }

}  // namespace

extern "C" {

int WLNumPts(const typ_wlinfo* range) { return range ? gridCount(range->start, range->end, range->step) : 0; }

int WLNumberPts(float start, float end, float step) { return gridCount(start, end, step); }

float WLStepSize(float start, float end, int count) {
    const float span = end - start;
    // Example: 380 to 830 with 91 points gives 450 / 90 = 5; a reversed or empty range, or fewer
    // than 2 points, gives 0.
    if (span <= 0.0f || count < 2) return 0.0f;
    return span / static_cast<float>(count - 1);
}

int RoundoffCheck(float* value, float* candidate) {
    if (!value || !candidate) return 0;
    if (std::fabs(*value) <= 1e-8f) return 0;
    const float ratio = *candidate / *value;
    if (ratio > 0.995f && ratio < 1.005f) {
        *value = *candidate;
        return 1;
    }
    return 0;
}

// Finds where two ascending arrays overlap and copies into wlOut the points of the coarser array
// that lie inside the overlap; coarser is judged by the first step inside the overlap, and a tie
// picks B. Example: A from 400 to 700 in steps of 1 and B from 380 to 780 in steps of 5 give low
// 400, high 700, j 4, and B's 61 points 400, 405 up to 700. wlOut must hold as many floats as the
// chosen array has from its start index on.
int WavelengthRangePrep(const float* wlA, int countA, const float* wlB, int countB, float* wlOut, int* countOut) {
    if (!wlA || !wlB || !wlOut || !countOut) return -1;
    if (countA < 3 || countB < 3) return -1;
    if (!(wlA[0] < wlA[countA - 1])) return -2;
    if (!(wlB[0] < wlB[countB - 1])) return -2;

    const float low = wlA[0] > wlB[0] ? wlA[0] : wlB[0];
    const float high = wlA[countA - 1] < wlB[countB - 1] ? wlA[countA - 1] : wlB[countB - 1];
    // Disjoint ranges have no common grid; the arithmetic built on this needs to know.
    if (low > high) return KVMATH_RANGE_DISJOINT;

    auto firstNotBelow = [low](const float* wl, int count) {
        for (int k = 0; k < count; ++k)
            if (!(wl[k] < low)) return k;
        return 0;
    };
    const int i = firstNotBelow(wlA, countA);
    const int j = firstNotBelow(wlB, countB);
    // At least three points must remain from each start index on, or -3 is returned.
    if (i >= countA - 2 || j >= countB - 2) return -3;

    const float stepA = wlA[i + 1] - wlA[i];
    const float stepB = wlB[j + 1] - wlB[j];
    const float* src = stepA > stepB ? wlA + i : wlB + j;
    const int available = stepA > stepB ? countA - i : countB - j;

    int n = 0;
    while (n < available && !(src[n] > high)) ++n;
    *countOut = n;
    std::memcpy(wlOut, src, static_cast<size_t>(n) * sizeof(float));
    return 1;
}

int WavelengthCreateArray(const typ_wlinfo* range, float* wlOut, int* countOut) {
    if (!range) return -1;
    if (!gridValid(range->start, range->end, range->step)) return -1;
    const int n = gridCount(range->start, range->end, range->step);
    if (n < 3 || n > KV_MAX_POINTS) return -1;
    // Outputs are checked only after the grid, so a bad grid reports -1 even with null outputs.
    if (!wlOut || !countOut) return -2;
    *countOut = n;
    // Each point is i * step + start in float, so the last point can differ slightly from end.
    for (int i = 0; i < n; ++i) wlOut[i] = static_cast<float>(i) * range->step + range->start;
    return 1;
}

// Worked in double and rounded once to float: 1 inch gives 2.54.
float InchToCM(float inches) { return scaled(inches, 2.54); }
float CMToInch(float centimetres) { return divided(centimetres, 2.54); }
float FeetToMeters(float feet) { return scaled(feet, 0.3048); }
float MeterToFeet(float metres) { return divided(metres, 0.3048); }

const char* FeathraUnitFullName(int type) {
    // Every call overwrites the same static buffer, so a returned pointer shows new text after the
    // next call, and all threads share it.
    static char buffer[100];
    return intoBuffer(buffer, feathraUnit(type).fullName);
}

const char* FeathraUnitAbbr(int type) {
    static char buffer[50];
    // FeathraUnitAbbr returns the spelled column and FeathraUnitAbbr_ the other; each has its own
    // buffer.
    return intoBuffer(buffer, feathraUnit(type).abbrSpelled);
}

const char* FeathraUnitAbbr_(int type) {
    static char buffer[50];
    return intoBuffer(buffer, feathraUnit(type).abbrMicro);
}

int MarshalTestWL(typ_wlinfo* range) {
    // Returns 1 even for a null pointer, as the other test routines do.
    if (range) *range = typ_wlinfo{380.0f, 830.0f, 5.0f};
    return 1;
}

int MarshalTestArray(float* values, int count) {
    if (values)
        for (int i = 0; i < count; ++i) values[i] = static_cast<float>(i);
    return 1;
}

// Writes count reals of i + 0.5, so a count of 3 gives 0.5, 1.5, 2.5; the caller must provide room
// for count floats after the count.
int MarshalTestStruct(KvCountedBlock* block) {
    if (!block) return 1;
    // The reals follow the count directly; write them without indexing past values[0].
    auto* values = reinterpret_cast<unsigned char*>(block) + offsetof(KvCountedBlock, values);
    for (int32_t i = 0; i < block->count; ++i) {
        const float v = static_cast<float>(i) + 0.5f;
        std::memcpy(values + static_cast<size_t>(i) * sizeof(float), &v, sizeof v);
    }
    return 1;
}

int MarshalTestFileStruct(SpectralFile1* record) {
    if (!record) return 1;
    // Zeroed first, then filled with fixed text, the value i + 0.25 in each of KV_MAX_POINTS
    // slots, and five lines Line1 to Line5.
    std::memset(record, 0, sizeof *record);
    record->startWavelength = 401.05f;
    record->endWavelength = 813.05f;
    record->stepWavelength = 1.0f;
    std::snprintf(record->unitName, sizeof record->unitName, "%s", "units will go in here");
    std::snprintf(record->header, sizeof record->header, "%s", "** header will go in here **");
    for (int i = 0; i < KV_MAX_POINTS; ++i) record->value[i] = static_cast<float>(i) + 0.25f;
    record->infoCount = 5;
    for (int i = 0; i < 5; ++i) std::snprintf(record->info[i], sizeof record->info[i], "Line%d", i + 1);
    return 1;
}

}  // extern "C"
