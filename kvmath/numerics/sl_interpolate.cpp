// Stray-light line interpolation: checks measured line files and makes line
// spectra between them by shifting the two bracketing lines onto the wanted
// wavelength and mixing them by distance.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kvmath/kvmath_cmd.h"
#include "kvmath/spectral_files.h"
#include "numerics/command_internal.h"
#include "platform/win/find_files.h"

namespace kvmath::cmd {

namespace {

constexpr int kPixels = 1024;

// Defaults match the option defaults of CommandSLinterpolate. An interval at or below 0.01 gives
// one output per pixel wavelength. A negative outScale scales each output so its peak becomes
// -outScale; otherwise outScale is a plain factor. keyChoice 1 keys lines by centroid and 0 by
// nominal wavelength, both negated when a line is rejected; any other value keys by nominal.
struct Params {
    double interval = 0.2;
    double threshold = 0.25;
    double maxDelta = 2.5;
    double zeroFraction = -100.0;
    int minWidth = 2;
    int maxWidth = 12;
    int smoothing = 0;
    double outScale = -32000.0;
    int keyChoice = 0;
};

// Highest maximum of the interpolated lines, over all runs of the process.
double g_highestMaximum = 0.0;

// Averages a window of w pixels taken from an unsmoothed copy, starting h = w / 2 pixels below
// each pixel. The h pixels at each end keep their values. Example: w = 3 averages i - 1..i + 1 for
// i from 1 to 1022, while an even w such as 4 covers i - 2..i + 1.
void MovingAverage(SpectralFile& f, int w) {
    std::vector<float> copy(f.value, f.value + kPixels);
    const int h = w / 2;
    for (int i = h; i <= kPixels - 1 - h; ++i) {
        double sum = 0.0;
        for (int k = 0; k < w && i - h + k < kPixels; ++k) sum += copy[i - h + k];
        f.value[i] = static_cast<float>(sum / w);
    }
}

// For each slot, the pixels above threshold·peak give a value-weighted centroid in pixel units,
// which is turned into a wavelength by interpolating between pixel wavelengths. The same pixels
// give a width from the first to the last of them, gaps included. A line is rejected when its
// centroid is not positive, its width lies outside minWidth..maxWidth, or it sits more than
// maxDelta from nominal. A line with no positive value has width 0 and is always rejected.
void CheckLines(const Params& p) {
    for (Slot& slot : Table()) {
        const SpectralFile& f = *slot.file;
        double peak = 0.0;
        for (int i = 0; i < kPixels; ++i) peak = std::max(peak, static_cast<double>(f.value[i]));
        const double threshold = peak * p.threshold;
        double sum = 0.0, moment = 0.0;
        int first = -1, last = -1;
        for (int i = 0; i < kPixels; ++i) {
            if (f.value[i] > threshold) {
                sum += f.value[i];
                moment += static_cast<double>(i) * f.value[i];
                if (first < 0) first = i;
                last = i;
            }
        }
        const int width = first < 0 ? 0 : last - first + 1;
        double centroidWl = 0.0;
        if (sum > 0.0) {
            const double c = moment / sum;
            if (c > 0.0) {
                const int k = std::min(static_cast<int>(c), kPixels - 2);
                centroidWl = f.wavelength[k] + (f.wavelength[k + 1] - f.wavelength[k]) * (c - k);
            }
        }
        const bool rejected = !(centroidWl > 0.0) || width < p.minWidth || width > p.maxWidth ||
                              std::abs(slot.nominal - centroidWl) > p.maxDelta;
        const double result = rejected ? -centroidWl : centroidWl;
        Report("%06.1f,%+08.2f,%+06.2f,%e,%d%s\n", slot.nominal, result, slot.nominal - centroidWl, peak, width,
               rejected ? ",*notused" : "");
        if (p.keyChoice == 1)
            slot.key = result;
        else if (p.keyChoice == 0)
            slot.key = rejected ? -slot.nominal : slot.nominal;
        else
            slot.key = slot.nominal;
    }
    // Keys may have changed, so the table is sorted again.
    SortTable();
}

// The line shifted along its own wavelengths by (key - w), at every pixel.
void Shifted(const SpectralFile& f, double shift, std::vector<double>& out) {
    const float* wl = f.wavelength;
    for (int j = 0; j < kPixels; ++j) {
        // Example: a line keyed at 500 and wanted at 502 gets shift -2, so each pixel takes the
        // value found 2 nm below it and the peak moves up by 2 nm. Positions beyond either end
        // take the end value, and upper_bound needs ascending wavelengths.
        const double x = wl[j] + shift;
        double pos;
        const float* above = std::upper_bound(wl, wl + kPixels, static_cast<float>(x));
        if (above == wl) {
            pos = 0.0;
        } else if (above == wl + kPixels) {
            pos = kPixels - 1;
        } else {
            const int k = static_cast<int>(above - wl);
            pos = (k - 1) + (x - wl[k - 1]) / (wl[k] - wl[k - 1]);
        }
        const int i = std::min(static_cast<int>(pos), kPixels - 2);
        const double frac = pos - i;
        out[j] = f.value[i] * (1.0 - frac) + f.value[i + 1] * frac;
    }
}

// 1 written, 0 not.
int InterpolateAt(double w, const std::string& name, const Params& p) {
    std::vector<Slot>& table = Table();
    // Finds the first slot from index 1 whose key exceeds w, so slots i - 1 and i bracket it. When
    // no slot lies above, nothing is written or reported.
    size_t i = 1;
    while (i < table.size() && !(table[i].key > w)) ++i;
    if (i >= table.size()) return 0;
    const double k0 = table[i - 1].key, k1 = table[i].key;
    // A wanted wavelength equal to a measured one is that line itself (f = 0).
    if (k0 <= 0.0 || w < k0) {
        Report("outside interpolation range:[%s]\n", name.c_str());
        return 0;
    }
    const SpectralFile& lower = *table[i - 1].file;
    const SpectralFile& upper = *table[i].file;
    std::vector<double> lo(kPixels), hi(kPixels);
    Shifted(lower, k0 - w, lo);
    Shifted(upper, k1 - w, hi);
    // Example: k0 500, k1 510 and w 502 give f = 0.2, so the mix is 0.8 of the shifted lower line
    // and 0.2 of the upper.
    const double f = (w - k0) / (k1 - k0);
    auto out = NewRecord();
    // The header comes whole from the first slot's record and the wavelengths from the lower line;
    // the values are overwritten below.
    std::memcpy(out.get(), table[0].file.get(), sizeof(SpectralFile));
    std::memcpy(out->wavelength, lower.wavelength, sizeof lower.wavelength);
    std::vector<double> v(kPixels);
    for (int j = 0; j < kPixels; ++j) v[j] = hi[j] * f + lo[j] * (1.0 - f);
    double peak = 0.0;
    for (int j = 0; j < kPixels - 1; ++j) peak = std::max(peak, v[j]);
    g_highestMaximum = std::max(g_highestMaximum, peak);
    // A line without signal cannot be scaled to a peak; it stays zero.
    const double factor = p.outScale < 0.0 ? (peak > 0.0 ? -p.outScale / peak : 0.0) : p.outScale;
    // Example: outScale -32000 and a peak of 16000 give a factor of 2. The cut compares scaled
    // values with the unscaled peak times zeroFraction.
    for (int j = 0; j < kPixels - 1; ++j) {
        v[j] *= factor;
        if (v[j] < peak * p.zeroFraction) v[j] = 0.0;
    }
    for (int j = 0; j < kPixels; ++j) out->value[j] = static_cast<float>(v[j]);
    if (WriteSpectralFile2(name.c_str(), out.get()) > 0) return 1;
    Report("could not write output file [%s]\n", name.c_str());
    return 0;
}

// Names of outputs by wavelength: "%0.1f.csv" of w + 0.01, which stored folders
// and scripts expect, unless two wavelengths of the run would share a name; then
// the fewest decimals that keep them all apart, the bias staying a tenth of the
// last digit. Wavelengths closer than the most decimals share their name.
std::vector<std::string> WavelengthNames(const std::string& folder, const std::vector<double>& wanted) {
    constexpr int kMostDecimals = 12;
    const auto name = [](double w, int decimals) {
        // Example: 499.96 and 500.0 both give "500.0.csv" at one decimal, because 499.97 and
        // 500.01 both round to 500.0. Two decimals are then tried: 499.961 gives "499.96.csv" and
        // 500.001 gives "500.00.csv".
        return Format("%.*f.csv", decimals, w + 0.01 / std::pow(10.0, decimals - 1));
    };
    std::vector<double> distinct(wanted);
    std::sort(distinct.begin(), distinct.end());
    // Exact duplicates are dropped first, so repeats of one wavelength do not count as a clash.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    int decimals = 1;
    for (; decimals < kMostDecimals; ++decimals) {
        std::set<std::string> names;
        for (const double w : distinct) names.insert(name(w, decimals));
        if (names.size() == distinct.size()) break;
    }
    std::vector<std::string> out;
    out.reserve(wanted.size());
    for (const double w : wanted) out.push_back(folder + name(w, decimals));
    return out;
}

// Wanted wavelengths and their outputs; the number of files written. A name
// that comes again is the same wavelength again: it is written once.
int Interpolate(const Params& p, const std::string& outFolder, const std::string& pixelFolder) {
    std::vector<Slot>& table = Table();
    if (table.empty()) return 0;
    std::vector<double> wanted;
    std::vector<std::string> names;
    // The range runs from the lowest to the highest nominal wavelength among slots with a positive
    // key, even when keys are centroids. Each point is lo + k·interval rather than a running sum,
    // and the 0.001 margin keeps a last point that rounding puts just above hi. Example: 400..401
    // at 0.2 gives six wavelengths.
    if (p.interval > 0.01) {
        double lo = 0.0, hi = 0.0;
        bool any = false;
        for (const Slot& s : table)
            if (s.key > 0.0) {
                lo = any ? std::min(lo, s.nominal) : s.nominal;
                hi = any ? std::max(hi, s.nominal) : s.nominal;
                any = true;
            }
        if (!any) return 0;
        const double limit = hi + 0.001;
        for (long k = 0;; ++k) {
            const double w = lo + k * p.interval;
            if (w > limit) break;
            wanted.push_back(w);
        }
        names = WavelengthNames(outFolder, wanted);
    } else {
        const float* wl = table[0].file->wavelength;
        wanted.assign(wl, wl + kPixels);
        // With a pixel folder, the names are zero-padded pixel indices such as "0042.csv".
        if (pixelFolder.empty()) {
            names = WavelengthNames(outFolder, wanted);
        } else {
            for (int px = 0; px < kPixels; ++px) names.push_back(pixelFolder + Format("%.4d.csv", px));
        }
    }
    std::set<std::string> used;
    int written = 0;
    // A name already written is skipped, so a repeated wavelength is interpolated only once.
    for (size_t i = 0; i < wanted.size(); ++i)
        if (used.insert(names[i]).second) written += InterpolateAt(wanted[i], names[i], p);
    return written;
}

std::string WithSeparator(const char* folder) {
    std::string f = folder ? folder : "";
    std::replace(f.begin(), f.end(), '\\', '/');
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

}  // namespace

void CommandSLinterpolate() {
    Params p;
    p.interval = OptionReal("outnminterval=", ".2");
    p.threshold = OptionReal("vthreshold=", ".25");
    p.maxDelta = OptionReal("vmaxnmdelta=", "2.5");
    p.zeroFraction = OptionReal("zfract=", "-100");
    p.minWidth = static_cast<int>(OptionReal("vminwidth=", "2"));
    p.maxWidth = static_cast<int>(OptionReal("vmaxwidth=", "12"));
    p.smoothing = static_cast<int>(OptionReal("mwaf=", "0"));
    p.outScale = OptionReal("vscaleout=", "-32000");
    p.keyChoice = static_cast<int>(OptionReal("usecentroid=", "0"));
    if (ReadFolder("slscans/", 2) < 0) return;
    Report("nmNominal,nmCentroid,nmDelta,vPeak,ThresholdElementWidth\n");
    // Smoothing comes before the checks, so centroids and widths are measured on the smoothed
    // lines.
    if (p.smoothing > 0)
        for (Slot& s : Table()) MovingAverage(*s.file, p.smoothing);
    CheckLines(p);
    const int written = Interpolate(p, "slinterpolate/", "slinterpolate1024/");
    Report("output files written=%d highest maximum=%f\n", written, g_highestMaximum);
    EmptyTable();
}

}  // namespace kvmath::cmd

// Runs the same checks and interpolation as CommandSLinterpolate, but without smoothing. It takes
// lines from every non-directory file in inputFolder up to kMaxSlots, each first keyed by the
// wavelength NominalWavelength reads from its name. In pixel mode the outputs are named by
// wavelength in outputFolder. Returns -1 when the folder search fails, otherwise the number of
// files written; the table is emptied before and after.
extern "C" int SLinterpolate2(double outInterval, double thresholdFraction, double maxDelta, int minWidth,
                              int maxWidth, int keyChoice, double outScale, double zeroFraction,
                              const char* inputFolder, const char* outputFolder) {
    using namespace kvmath::cmd;
    EmptyTable();
    const std::string in = WithSeparator(inputFolder);
    std::vector<win::FoundFile> found;
    if (!win::FindFiles(in + "*", found)) return -1;
    for (const auto& entry : found) {
        if (entry.isDirectory) continue;
        if (Table().size() >= kMaxSlots) break;
        Slot slot;
        slot.file = NewRecord();
        // A file that fails to read still takes its slot, with zero values.
        ReadSpectralFile2((in + entry.name).c_str(), slot.file.get(), &slot.info);
        slot.nominal = slot.key = NominalWavelength(entry.name);
        Table().push_back(std::move(slot));
    }
    SortTable();
    Params p;
    p.interval = outInterval;
    p.threshold = thresholdFraction;
    p.maxDelta = maxDelta;
    p.minWidth = minWidth;
    p.maxWidth = maxWidth;
    p.keyChoice = keyChoice;
    p.outScale = outScale;
    p.zeroFraction = zeroFraction;
    CheckLines(p);
    const int written = Interpolate(p, WithSeparator(outputFolder), "");
    EmptyTable();
    return written;
}
