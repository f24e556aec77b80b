// SLC2: a spectrum as a non-negative sum of measured line responses (one per
// pixel, from the per-pixel line interpolation), each line's light put back
// at its own pixel.
#include <algorithm>
#include <string>
#include <vector>

#include "kvmath/spectral_files.h"
#include "numerics/command_internal.h"
#include "numerics/nnls.h"
#include "platform/win/find_files.h"
#include "platform/win/time.h"

namespace kvmath::cmd {

namespace {

// Length of every response and spectrum, and the side of the square model matrix built from the
// responses.
constexpr int kPixels = 1024;
// Passed to SolveNnls as its iteration cap.
constexpr long kMaxIterations = 1048576;
// A weight whose magnitude is at or below this leaves its pixel unchanged, whether Weight
// multiplies or divides.
constexpr double kSmallestWeight = 1e-7;
// The folder the per-pixel line interpolation writes; read under the same spelling.
constexpr const char* kResponses = "slinterpolate1024/";
// Folder for batch outputs, named like the inputs they came from.
constexpr const char* kCorrected = "slinterpolate1024R/";

// Both extremes start at 0, so largest is never below 0 and smallest never above 0; an
// all-positive vector reports smallest 0.
struct Stats {
    double largest = 0.0, smallest = 0.0, positive = 0.0, negative = 0.0;
};

// Zeros land in the negative bucket and add nothing, so positive + negative is always the plain
// sum of the vector.
Stats StatsOf(const double* v, int n) {
    Stats s;
    for (int i = 0; i < n; ++i) {
        s.largest = std::max(s.largest, v[i]);
        s.smallest = std::min(s.smallest, v[i]);
        (v[i] > 0.0 ? s.positive : s.negative) += v[i];
    }
    return s;
}

// Multiplying and then dividing by the same weights returns the values, up to float rounding,
// because both directions skip the same near-zero weights.
void Weight(SpectralFile& f, const std::vector<double>& weights, bool divide) {
    for (int i = 0; i < kPixels; ++i)
        if (std::abs(weights[i]) > kSmallestWeight)
            f.value[i] = static_cast<float>(divide ? f.value[i] / weights[i] : f.value[i] * weights[i]);
}

}  // namespace

// Loads every response file, normalises each to a peak of 1, stacks them into a kPixels by kPixels
// model and solves a non-negative least-squares fit for each input spectrum; the light of each
// fitted line is then put back at its own pixel on top of the residual.
void CommandSLC2() {
    const std::string in = Option("in=", "");
    const std::string nvis = Option("nvis=", "");
    bool weighting = false;
    if (!nvis.empty()) {
        ClearNvis();
        // Weighting is on only when the column loads with result 1; a failed load reports and runs
        // unweighted.
        weighting = LoadNvisColumn(nvis.c_str(), 1) == 1;
        if (!weighting) Report("nvis [%s] load failed\n", nvis.c_str());
    }
    EmptyTable();
    Report("\n");
    const std::string pattern = std::string(kResponses) + "*";
    std::vector<win::FoundFile> found;
    // With no files matching the pattern nothing is solved and no output is written.
    if (!win::FindFiles(pattern, found)) {
        Report("Input folder/files not found: [%s]\n", pattern.c_str());
        return;
    }
    // Both arrays are indexed by slot, the pixel given by the file's nominal wavelength; slot 0 is
    // never filled.
    std::vector<std::unique_ptr<SpectralFile>> response(kPixels);
    std::vector<double> area(kPixels, 0.0), weights;
    int loaded = 0;
    for (const auto& entry : found) {
        if (entry.isDirectory) continue;
        const int slot = static_cast<int>(NominalWavelength(entry.name));
        // Only whole-number names from 1 to 1023 are kept: a name giving 512 takes slot 512, while
        // 512.5 truncates to 512, fails the equality and is skipped.
        if (slot < 1 || slot > kPixels - 1 || NominalWavelength(entry.name) != slot) continue;
        auto f = NewRecord();
        SpectralFileInfo info{};
        if (ReadSpectralFile2((kResponses + entry.name).c_str(), f.get(), &info) != 1) continue;
        if (weighting) {
            // The weights come from the wavelength axis of the first loaded file and are reused
            // for every later file and input.
            if (weights.empty())
                for (int i = 0; i < kPixels; ++i) weights.push_back(NvisAt(1, f->wavelength[i]));
            Weight(*f, weights, false);
        }
        double peak = 0.0;
        for (int i = 0; i < kPixels; ++i) peak = std::max(peak, static_cast<double>(f->value[i]));
        double sum = 0.0;
        for (int i = 0; i < kPixels; ++i) {
            // Each value is divided by the peak and pixels 0 and 1023 are forced to zero; a peak
            // of 200 turns 50 into 0.25, and a non-positive peak gives an all-zero response.
            f->value[i] = (i == 0 || i == kPixels - 1 || peak <= 0.0) ? 0.0f : static_cast<float>(f->value[i] / peak);
            sum += f->value[i];
        }
        // Sum of the normalised response, later used as the total light one unit of that line's
        // coefficient carries.
        area[slot] = sum;
        response[slot] = std::move(f);
        ++loaded;
    }
    Report("input files read=%d\n", loaded);

    std::vector<std::string> inputs;
    if (!in.empty()) {
        inputs.push_back(in);
    } else {
        // Without in=, every loaded response file is itself fed back as an input spectrum.
        for (int k = 1; k < kPixels; ++k)
            if (response[k]) inputs.push_back(Format("%s%.4d.csv", kResponses, k));
    }
    // Declared once, so the coefficients of each solve are added into it across inputs.
    std::vector<double> x(kPixels, 0.0);
    std::unique_ptr<SpectralFile> output;
    int written = 0;
    for (size_t input = 0; input < inputs.size(); ++input) {
        // Row k holds response k; row 0 and slots without a file stay zero.
        std::vector<double> a(static_cast<size_t>(kPixels) * kPixels, 0.0);
        for (int k = 1; k < kPixels; ++k)
            if (response[k])
                for (int i = 0; i < kPixels; ++i) a[static_cast<size_t>(k) * kPixels + i] = response[k]->value[i];
        // Taken before a goes to SolveNnls, so the residual below uses the matrix as built.
        const std::vector<double> columns = a;
        auto spectrum = NewRecord();
        SpectralFileInfo info{};
        const int read = ReadSpectralFile2(inputs[input].c_str(), spectrum.get(), &info);
        if (read != 1) {
            Report("infile [%s] load failed: %d\n", inputs[input].c_str(), read);
            // A single named input that fails stops the run; in batch mode the file is just
            // skipped.
            if (!in.empty()) break;
            continue;
        }
        // The output record takes its header and axis from the first spectrum read, before
        // weighting, and is reused for all outputs.
        if (!output) output = NewRecord(), *output = *spectrum;
        // Weighted the same way as the responses so the fit compares like with like.
        if (weighting) Weight(*spectrum, weights, false);
        std::vector<double> b(spectrum->value, spectrum->value + kPixels);
        const std::vector<double> measured = b;
        const Stats fin = StatsOf(b.data(), kPixels);
        Report("File [%s]\n    fin %e %+e %e %+e\n", inputs[input].c_str(), fin.largest, fin.smallest, fin.positive,
               fin.negative);
        const double started = win::MonotonicSeconds();
        std::vector<double> xi;
        double rnorm = 0.0;
        // An iteration-limit or out-of-memory status is reported, but whatever xi holds is still
        // used.
        const NnlsStatus status = SolveNnls(a, kPixels, kPixels, b, xi, rnorm, kMaxIterations);
        if (status == kNnlsIterationLimit) Report("NNLS iteration limit reached\n");
        if (status == kNnlsNoMemory) Report("NNLS out of memory\n");
        // Guards against a solution vector shorter than kPixels.
        for (int k = 0; k < kPixels && k < static_cast<int>(xi.size()); ++k) x[k] += xi[k];
        std::vector<double> residual = measured;
        for (int k = 0; k < kPixels; ++k)
            if (x[k] != 0.0)
                for (int i = 0; i < kPixels; ++i) residual[i] -= columns[static_cast<size_t>(k) * kPixels + i] * x[k];
        const Stats frs = StatsOf(residual.data(), kPixels);
        Report("i=%d frs %e %+e %e %+e\n", static_cast<int>(input), frs.largest, frs.smallest, frs.positive,
               frs.negative);
        std::vector<double> corrected(kPixels);
        // Each fitted line's light, coefficient times its area, goes back to its own pixel: x[300]
        // = 2 with area[300] = 1.5 adds 3 at pixel 300.
        for (int k = 0; k < kPixels; ++k) corrected[k] = residual[k] + x[k] * area[k];
        for (int k = 0; k < kPixels; ++k) output->value[k] = static_cast<float>(corrected[k]);
        std::string name;
        if (!in.empty()) {
            const std::string stem = OutputStem(in);
            name = stem + "sl.csv";
            // This file gets the values while they are still weighted, since the unweighting
            // follows.
            if (weighting) WriteSpectralFile2((stem + "slnvisw.csv").c_str(), output.get());
        } else {
            // The batch name reuses the input's four-digit wavelength: slinterpolate1024/0300.csv
            // gives slinterpolate1024R/0300.csv.
            name = Format("%s%.4d.csv", kCorrected, static_cast<int>(NominalWavelength(inputs[input].substr(
                                                        std::string(kResponses).size()))));
        }
        // Dividing by the weights takes the written output back to unweighted units.
        if (weighting) Weight(*output, weights, true);
        const Stats out = StatsOf(corrected.data(), kPixels);
        const double ms = (win::MonotonicSeconds() - started) * 1000.0;
        const double inSum = fin.positive + fin.negative;
        Report("    out %e %+e %e %+e\n", out.largest, out.smallest, out.positive, out.negative);
        // f is the total out over the total in, reported as 0 when the input sums to zero; ms
        // covers solve, residual and naming.
        Report("   ms=%d f=%f\n", static_cast<int>(ms), inSum != 0.0 ? (out.positive + out.negative) / inSum : 0.0);
        // Only writes returning a positive result are counted.
        if (WriteSpectralFile2(name.c_str(), output.get()) > 0) ++written;
        if (!in.empty()) break;
    }
    Report("output files written=%d\n", written);
    EmptyTable();
}

}  // namespace kvmath::cmd
