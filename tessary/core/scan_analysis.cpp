/*
 * Runs the colorimetry library's analysis of one spectrum for its unit type and flattens it into a
 * ScanAnalysis. AnalysisSpectral zeroes a scratch UnitAnalysisSet and dispatches through a table
 * indexed by SpectralUnitType; AnalysisRepackage then reads only the record of the set's unit
 * type; SpectralAnalysis2 chains the two on a heap set and adds TM-30 figures when a CCT was
 * found. The rest are helpers: joining two regions' spectra, calibrating a spectrum in place from
 * a file, averaging over 380-780 nm, and axis captions.
 */
#include "scan_analysis.h"

#include "settings_lines.h"
#include "spectral_data_files.h"

#include "kvmath/colour_rendition.h"
#include "kvmath/interpolation.h"
#include "kvmath/spectral_files.h"
#include "kvmath/unit_types.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The inputs shared by every entry point; white points at AnalysisSpectral's local three-float
// buffer, so it is valid only during that call.
struct AnalysisArgs {
    const float* wl;
    const float* values;
    int count;
    int dominantWlOption;
    float* white;  // x, y and a third float the library may overwrite with the illuminant's z
    int labIlluminant;
};

template <typename Dst, typename Src>
void copyField(Dst& dst, const Src& src) {
    // A byte copy between a library field and a record field of the same size; the assert stops a
    // build in which, say, a float[3] meets a struct of another size.
    static_assert(sizeof dst == sizeof src);
    std::memcpy(&dst, &src, sizeof dst);
}

// The counts analysis takes no white point or illuminant, only the wavelengths, values and count.
int countsEntry(const AnalysisArgs& a, UnitAnalysisSet* set) {
    return SpectralAnalysis_Counts(a.wl, a.values, a.count, &set->counts);
}

// No weighting spectra are passed: R15 and R16 use the library's built-in samples.
template <auto EntryPoint, auto Record>
int unitEntry(const AnalysisArgs& a, UnitAnalysisSet* set) {
    // Each instantiation binds one library function and one member pointer, so this one body
    // serves every unit but counts and writes into that unit's record only.
    return EntryPoint(a.wl, a.values, a.count, a.dominantWlOption, a.white, a.labIlluminant, nullptr, nullptr, 0,
                      nullptr, nullptr, 0, &(set->*Record));
}

using EntryPointFn = int (*)(const AnalysisArgs&, UnitAnalysisSet*);
// Indexed by SpectralUnitType; transmittance and reflectance share an entry point.
constexpr EntryPointFn kEntryPoints[] = {
    countsEntry,
    unitEntry<SpectralAnalysis_Irradiance, &UnitAnalysisSet::irradiance>,
    unitEntry<SpectralAnalysis_RadiantIntensity, &UnitAnalysisSet::radiantIntensity>,
    unitEntry<SpectralAnalysis_RadiantFlux, &UnitAnalysisSet::radiantFlux>,
    unitEntry<SpectralAnalysis_Radiance, &UnitAnalysisSet::radiance>,
    unitEntry<SpectralAnalysis_ReflectTransmit, &UnitAnalysisSet::transmittance>,
    unitEntry<SpectralAnalysis_ReflectTransmit, &UnitAnalysisSet::reflectance>,
};
// Seven entries, so unit types 0 to 6 are dispatched and any other is refused by AnalysisSpectral.
constexpr int kUnitTypes = static_cast<int>(std::size(kEntryPoints));

void copyPeaks(const PeakEstimates& peaks, ScanAnalysis* out) {
    out->peakWavelength = peaks.peakWavelength;
    out->centroidWavelength = peaks.centroidWavelength;
    // The library's parabola fit lands in fittedPeakWavelength, the field reported as the peak.
    out->fittedPeakWavelength = peaks.parabolaWavelength;
    out->gaussianPeakWavelength = peaks.gaussianWavelength;
}

// The fields every record but the counts one has.
template <typename Record>
void copyColour(const Record& r, ScanAnalysis* out) {
    copyField(out->moments, r.moments);
    copyPeaks(r.peaks, out);
    out->fwhm = r.fwhm;
    out->dominantWavelength = r.dominantWavelength;
    copyField(out->locusPoint, r.locusPoint);
    copyField(out->XYZ, r.XYZ);
    copyField(out->XYZ10, r.XYZ10);
    copyField(out->xyz, r.chromaticity);
    copyField(out->xyz10, r.chromaticity10);
    copyField(out->uv, r.uv1960);
    copyField(out->uvPrime, r.uvPrime);
    copyField(out->Luv, r.luv);
    copyField(out->Luv10, r.luv10);
    copyField(out->Lab, r.lab);
    copyField(out->Lab10, r.lab10);
    out->cct = r.cct;
    out->cri = r.cri;
    out->purity = r.purity;
    out->photonValue = r.photonValue;
}

// Metres squared of the two short distances at which the illuminance is read as an intensity.
constexpr float kSquare316mm = 0.099856f;
// 0.1 m squared; e.g. 500 lux gives 5 at 100 mm and 500 x 0.099856, about 49.93, at 316 mm.
constexpr float kSquare100mm = 0.01f;

// Pairs a text looked for in a calibration file's unit name with the unit type it implies.
struct UnitNameMatch {
    const char* text;
    int unitType;
};
// Tested in this order, a later match overriding an earlier one.
constexpr UnitNameMatch kCalibrationUnits[] = {
    {"Irradiance", 1}, {"Radiant Intensity", 2}, {"Radiant Flux", 3},
    {"Radiance", 4},   {"Transmittance", 5},     {"Reflectance", 6},
};

// Indexed by xAxisMode: 0 pixel, 1 wavelength.
constexpr char kXAxisLabels[][25] = {"pixel", "wavelength (nm)"};
// One caption per unit type 0 to 6, in the same order as the entry-point table.
constexpr char kYAxisLabels[][30] = {
    "Counts/nm",
    "Irradiance (\xB5W/cm\xB2/nm)",
    "Radiant Intensity (W/sr/nm)",
    "Radiant Flux (\xB5W/nm)",
    "Radiance (\xB5W/cm\xB2/sr/nm)",
    "Transmittance",
    "Reflectance",
};

template <size_t N, size_t Width>
const char* caption(const char (&table)[N][Width], int index) {
    // The bound check turns a negative or too large index, e.g. 7 for the y captions, into "".
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : "";
}

}  // namespace

extern "C" {

int AnalysisSpectral(const float* wl, const float* values, int count, int dominantWlOption, int unitType,
                     float whiteX, float whiteY, int, int labIlluminant, int, UnitAnalysisSet* set) {
    // Zeroing first means every record other than the unit's own reads 0, and valid is 1 before
    // dispatch so only a refusal clears it.
    std::memset(set, 0, sizeof *set);
    set->valid = 1;
    set->unitType = unitType;
    // An out-of-range unit type returns 1 with an all-zero set still marked valid.
    if (unitType < 0 || unitType >= kUnitTypes) return 1;
    // The third float starts at 0 because the library may write the illuminant's z there.
    float white[3] = {whiteX, whiteY, 0.0f};
    const AnalysisArgs args{wl, values, count, dominantWlOption, white, labIlluminant};
    const int status = kEntryPoints[unitType](args, set);
    // A refused spectrum must not pass for a measured one whose results are all 0.
    if (status != 1) set->valid = 0;
    return status;
}

int AnalysisRepackage(const UnitAnalysisSet* set, ScanAnalysis* out) {
    // The record is zeroed so fields the unit does not fill read 0; an unknown unit type keeps
    // only unitType and valid.
    std::memset(out, 0, sizeof *out);
    out->unitType = set->unitType;
    out->valid = set->valid ? 1 : 0;
    switch (set->unitType) {
        case UNIT_COUNTS: {
            const CountsAnalysis& r = set->counts;
            out->integral = r.integral;
            copyField(out->moments, r.moments);
            copyPeaks(r.peaks, out);
            out->fwhm = r.fwhm;
            break;
        }
        case UNIT_IRRADIANCE: {
            const IrradianceAnalysis& r = set->irradiance;
            copyColour(r, out);
            // The irradiance integral fills both the general and the unit's own integral field.
            out->integral = out->irradianceIntegral = r.integral;
            copyField(out->illuminance, r.illuminance);
            // The lux value stands for the intensity over 1 m squared, scaled by the two squared
            // distances.
            const float lux = r.illuminance.lux;
            out->luminousIntensity = lux;
            out->intensityAt316mm = lux * kSquare316mm;
            out->intensityAt100mm = lux * kSquare100mm;
            break;
        }
        case UNIT_RADIANT_INTENSITY: {
            const RadiantIntensityAnalysis& r = set->radiantIntensity;
            copyColour(r, out);
            out->integral = r.integral;
            // For radiant intensity the candela value fills both photometricTotal and
            // luminousIntensity.
            out->photometricTotal = out->luminousIntensity = r.luminousIntensity;
            break;
        }
        case UNIT_RADIANT_FLUX: {
            const RadiantFluxAnalysis& r = set->radiantFlux;
            copyColour(r, out);
            out->integral = r.integral;
            out->photometricTotal = r.luminousFlux;
            break;
        }
        case UNIT_RADIANCE: {
            const RadianceAnalysis& r = set->radiance;
            copyColour(r, out);
            out->integral = out->radianceIntegral = r.integral;
            copyField(out->luminance, r.luminance);
            break;
        }
        case UNIT_TRANSMITTANCE:
        case UNIT_REFLECTANCE: {
            // Transmittance and reflectance share a record type, so the unit type picks which
            // member to read.
            const ReflectTransmitAnalysis& r =
                set->unitType == UNIT_TRANSMITTANCE ? set->transmittance : set->reflectance;
            copyColour(r, out);
            out->meanPercent = r.meanPercent;
            break;
        }
        default:
            break;
    }
    // Returns 1 on every path, whatever the unit type.
    return 1;
}

int SpectralAnalysis2(const float* wl, const float* values, int count, int dominantWlOption, int unitType,
                      float whiteX, float whiteY, int reserved1, int labIlluminant, int reserved2, ScanAnalysis* out) {
    // About 4.7 kB: kept off the stack of the callers' deep call chains.
    auto set = std::make_unique<UnitAnalysisSet>();
    const int status = AnalysisSpectral(wl, values, count, dominantWlOption, unitType, whiteX, whiteY, reserved1,
                                        labIlluminant, reserved2, set.get());
    const int result = AnalysisRepackage(set.get(), out);
    // Rf and Rg stay 0 unless the colour rendition call below succeeds.
    out->fidelityRf = out->gamutRg = 0.0f;
    // Only a positive CCT is passed on, so counts spectra and spectra without a CCT get no TM-30
    // figures.
    if (out->cct.cct > 0.0f) {
        double rf = 0.0, rg = 0.0;
        if (ColorRenditionAnalysis(wl, values, count, out->cct.cct, 0, 0, 0, &rf, &rg) == 1) {
            out->fidelityRf = static_cast<float>(rf);
            out->gamutRg = static_cast<float>(rg);
        }
    }
    // A refusal code from the analysis takes precedence; otherwise the repackaging's 1.
    return status == 1 ? result : status;
}

int CombineRegions(const float* wl1, const float* val1, int count1, const float* wl2, const float* val2, int count2,
                   int maxCount, int crossover, float* wlOut, float* valOut) {
    // Checks run in this order, so the first failing one's code is returned before anything is
    // written.
    if (count1 < 0 || count1 > maxCount) return -1;
    if (count2 < 0 || count2 > maxCount) return -2;
    if (count1 != count2) return -3;
    if (crossover < 0 || crossover > maxCount) return -4;
    // E.g. count 5, crossover 3: indices 0-2 from region 1, 3-4 from region 2; a crossover at or
    // beyond the count takes every point from region 1.
    for (int i = 0; i < count1; ++i) {
        const bool first = i < crossover;
        wlOut[i] = first ? wl1[i] : wl2[i];
        valOut[i] = first ? val1[i] : val2[i];
    }
    return 1;
}

int ApplyAmplitudeCalibration(const float* wl, float* values, int count, const char* calibrationPath,
                              int compensateIntegrationTime, float integrationTimeMs, int* unitTypeOut,
                              int* integrationTimeAppliedOut) {
    // The file record is zeroed on the heap so fields the reader leaves unset read 0.
    auto cal = std::make_unique<SpectralFile>();
    std::memset(cal.get(), 0, sizeof *cal);
    SpectralFileInfo info{};
    // A read failure returns -2 before any value is touched.
    if (ReadSpectralFileIn(calibrationPath, cal.get(), &info, 0) != 1) return -2;

    const int n = count > 0 ? count : 0;
    std::vector<float> factor(static_cast<size_t>(n), 0.0f);
    // Calibration factors are interpolated onto the scan's own wavelengths.
    Interpolate2(cal->wavelength, cal->value, static_cast<int>(cal->pointCount), wl, factor.data(), count);
    for (int i = 0; i < n; ++i) {
        // A point keeps a product only when both it and its factor are positive; otherwise it
        // becomes 0.
        const float v = values[i] > 0.0f && factor[static_cast<size_t>(i)] > 0.0f
                            ? values[i] * factor[static_cast<size_t>(i)]
                            : 0.0f;
        values[i] = v < 0.0f ? 0.0f : v;
    }
    // Two spike passes, each seeing the values already changed to its left.
    for (int i = 1; i < n - 1; ++i)
        if (values[i] > 2.0f * values[i - 1] && values[i] > 2.0f * values[i + 1])
            values[i] = (values[i - 1] + values[i + 1]) / 2.0f;
    // The second pass compares with the sum of the neighbours: with neighbours 1 and 1, a point
    // must exceed 5, while the first pass already replaced anything above 2.
    for (int i = 1; i < n - 1; ++i)
        if (values[i] > 2.5f * (values[i - 1] + values[i + 1])) values[i] = (values[i - 1] + values[i + 1]) / 2.0f;

    // The applied flag is cleared before any scaling, so it reads 1 only after a successful scale.
    if (integrationTimeAppliedOut) *integrationTimeAppliedOut = 0;
    // Every matching text overwrites the unit, so the last match in table order wins; with no
    // match *unitTypeOut is left as it was.
    if (unitTypeOut)
        for (const UnitNameMatch& m : kCalibrationUnits)
            if (std::strstr(cal->unitName, m.text)) *unitTypeOut = m.unitType;

    // infoCount is clamped to 0..KV_INFO_LINES so a bad count cannot index past the info lines.
    const int lines = std::clamp<int>(cal->infoCount, 0, KV_INFO_LINES);
    float calibrationTimeMs = 0.0f;
    for (int i = 0; i < lines; ++i) {
        // strnlen bounds each line at KV_INFO_CHARS when it has no terminator.
        const std::string line(cal->info[i], strnlen(cal->info[i], KV_INFO_CHARS));
        if (line.find("Integration Time") != std::string::npos || line.find("Exposure Time") != std::string::npos) {
            // The first line naming either time is used.
            calibrationTimeMs = SettingsLineFloat(line.c_str());
            break;
        }
    }
    // Values are scaled by the calibration time over the scan time, e.g. 100 ms calibrated and 50
    // ms scanned doubles them; both times must be positive, and a null flag pointer still allows
    // the scaling.
    if (compensateIntegrationTime == 1 && calibrationTimeMs > 0.0f && integrationTimeMs > 0.0f &&
        MULTARRAYC(values, count, calibrationTimeMs / integrationTimeMs) == 1 && integrationTimeAppliedOut)
        *integrationTimeAppliedOut = 1;
    // Returns 1 whenever the file was read, scaled or not.
    return 1;
}

float AverageReflectance(const float* wl, const float* values, int count) {
    if (!wl || !values || count <= 0) return 0.0f;
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (wl[i] >= 380.0f && wl[i] <= 780.0f) {
            sum += values[i];
            ++n;
        }
    return n ? sum / static_cast<float>(n) : 0.0f;
}

// Both captions go through caption, so an unknown mode or unit gives "".
const char* SpectralAnalysis_GetXAxisLabel(int xAxisMode) { return caption(kXAxisLabels, xAxisMode); }
const char* SpectralAnalysis_GetYAxisLabel(int unitType) { return caption(kYAxisLabels, unitType); }

}  // extern "C"
