// The stray-light correction commands of KvMathCmd that work on one spectral
// file: SLMcorrect (C matrix), SLRcorrect (calibration ratio), SLFilter (SN filter).
#include <algorithm>
#include <string>
#include <vector>

#include "kvmath/filters.h"
#include "kvmath/matrix.h"
#include "kvmath/spectral_files.h"
#include "kvmath/stray_light.h"
#include "numerics/command_internal.h"

namespace kvmath::cmd {

namespace {

// Every record is handled as 1024 pixels, so the C matrix holds 1024 × 1024 values.
constexpr int kPixels = 1024;
constexpr int kMatrixValues = kPixels * kPixels;

// The C matrix of the last SLMcorrect; empty when none is loaded.
std::vector<float>& LoadedMatrix() {
    // Kept between commands. Each SLMcorrect clears it first, so a failed load leaves no earlier
    // matrix in use.
    static std::vector<float> m;
    return m;
}

int ReadInput(const std::string& path, SpectralFile& record) {
    SpectralFileInfo info{};
    return ReadSpectralFile2(path.c_str(), &record, &info);
}

// Multiplies the loaded matrix by the record's value column, then blends by wavelength. At or
// below low the raw value stays; at or above high the corrected one replaces it; between the two
// they mix linearly. Example: low 485, high 500 and wavelength 490 give t = 1/3, so two thirds raw
// plus one third corrected. When high < low the values stay as read. Returns -1 without a matrix
// and -2 when the multiplication fails.
int Correct(SpectralFile& record, float low, float high) {
    const std::vector<float>& c = LoadedMatrix();
    if (c.empty()) return -1;
    std::vector<float> corrected(kPixels);
    if (MatrixMultiplication(c.data(), kPixels, kPixels, record.value, kPixels, 1, corrected.data()) != 1) return -2;
    KvMathFilterDistributeNegativeValues(0, corrected.data(), kPixels, 0.0f, 0, 0);
    if (high >= low) {
        for (int i = 0; i < kPixels; ++i) {
            const float wl = record.wavelength[i];
            const float raw = record.value[i];
            if (wl <= low) continue;
            if (wl >= high) {
                record.value[i] = corrected[i];
            } else {
                const float t = (wl - low) / (high - low);
                record.value[i] = (1.0f - t) * raw + t * corrected[i];
            }
        }
    }
    return 1;
}

}  // namespace

void CommandSLMcorrect() {
    const std::string in = Option("infile=", "slmin.csv");
    const std::string out = Option("outfile=", "slmout.csv");
    const std::string matrixFile = Option("matrixfile=", "slmatrix.bin");
    const std::vector<double> band = ValueList(Option("blueblend=", "485:500"), 2);
    std::vector<float>& c = LoadedMatrix();
    c = {};
    bool ok = true;
    if (matrixFile.size() < 3) {
        Report("matrixfile [%s] load failed: %d\n", matrixFile.c_str(), -1);
        ok = false;
    } else {
        c.assign(kMatrixValues, 0.0f);
        // A short read counts as a failure, and the partial matrix is dropped.
        if (StrayLightReadCmatrixFile(c.data(), matrixFile.c_str(), kMatrixValues, 1) != kMatrixValues) {
            Report("matrixfile [%s] load failed: %d\n", matrixFile.c_str(), -2);
            c = {};
            ok = false;
        }
    }
    // The input is read even after a matrix failure, so that both failures are reported before
    // returning.
    auto record = NewRecord();
    const int read = ReadInput(in, *record);
    if (read < 0) {
        Report("infile [%s] load failed: %d\n", in.c_str(), read);
        ok = false;
    } else {
        ReMergeLoggedSeries(in.c_str(), *record);
    }
    if (!ok) return;
    const int corrected = Correct(*record, static_cast<float>(band[0]), static_cast<float>(band[1]));
    if (corrected < 0) {
        Report("correction failed: %d\n", corrected);
        return;
    }
    const int written = WriteSpectralFile2(out.c_str(), record.get());
    if (written < 0) Report("outfile [%s] save failed: %d\n", out.c_str(), written);
}

void CommandSLRcorrect() {
    const std::string in = Option("infile=", "slin.csv");
    const std::string out = Option("outfile=", "slout.csv");
    const std::string cal = Option("rcalfile=", "slrcal.csv");
    // Bit 0 of ctl chooses the operation. When clear, each value is multiplied by its calibration
    // value. When set, each value is divided by it, and values whose calibration value is not
    // positive are left unchanged.
    const int ctl = static_cast<int>(OptionReal("ctl=", "0"));
    auto calibration = NewRecord();
    auto record = NewRecord();
    // Both files are read before giving up, so each failure is reported.
    const int calRead = ReadInput(cal, *calibration);
    if (calRead < 0) Report("calfile [%s] load failed: %d\n", cal.c_str(), calRead);
    const int inRead = ReadInput(in, *record);
    if (inRead < 0) Report("infile [%s] load failed: %d\n", in.c_str(), inRead);
    if (calRead < 0 || inRead < 0) return;
    for (int i = 0; i < kPixels; ++i) {
        const float k = calibration->value[i];
        if (!(ctl & 1))
            record->value[i] *= k;
        else if (k > 0.0f)
            record->value[i] /= k;
    }
    const int written = WriteSpectralFile2(out.c_str(), record.get());
    if (written < 0) Report("outfile [%s] save failed: %d\n", out.c_str(), written);
}

void CommandSLFilter() {
    const std::string in = Option("infile=", "slin.csv");
    const std::string out = Option("outfile=", "slout.csv");
    Option("ctl=", "0");
    auto record = NewRecord();
    const int read = ReadInput(in, *record);
    if (read < 0) {
        Report("infile [%s] load failed: %d\n", in.c_str(), read);
        return;
    }
    // Three values: the first, truncated to int, is passed to SNFilter as its first argument, and
    // the other two as its last two.
    const std::vector<double> fp = ValueList(Option("fp=", "0:0.5:65535.0"), 3);
    // SNFilter works on doubles, so the values go through a double copy and back.
    std::vector<double> v(record->value, record->value + kPixels);
    SNFilter(static_cast<int>(fp[0]), v.data(), kPixels, fp[1], fp[2]);
    for (int i = 0; i < kPixels; ++i) record->value[i] = static_cast<float>(v[i]);
    const int written = WriteSpectralFile2(out.c_str(), record.get());
    if (written < 0) Report("outfile [%s] save failed: %d\n", out.c_str(), written);
}

}  // namespace kvmath::cmd
