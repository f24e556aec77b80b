// The NVIS table of KvMathCmd, its loader and the NVISab comparison of a test
// and a reference spectrum as a night-vision goggle weights them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/text_file.h"
#include "kvmath/spectral_files.h"
#include "numerics/command_internal.h"

namespace kvmath::cmd {

namespace {

// Row r of the table holds wavelength 450 + r nm, so row numbers and nanometre offsets coincide;
// spectra are read only between these two limits.
constexpr double kFirstNm = 450.0;
constexpr double kLastNm = 930.0;
// A file needs at least this many samples inside the limits, or LoadNvisColumn returns -2.
constexpr int kMinPoints = 96;
constexpr size_t kNameChars = 63;
// An nmshift equal to this value asks CommandNVISab to derive the shift from the centroids; it is
// also the option's default.
constexpr double kAutoShift = -100.0;

// Centroid row of the rows above 0.8 of a column's peak.
double CentroidRow(int column) {
    // Returns a fractional row, which is also a nm offset. Example: values 0.9, 1 and 0.9 at rows
    // 10 to 12 all pass the test and give (9 + 11 + 10.8) / 2.8 = 11. A column with no positive
    // value returns 0.
    const NvisTable& t = Nvis();
    double peak = 0.0;
    for (int i = 0; i < kNvisRows; ++i) peak = std::max(peak, t.value[i][column]);
    double sum = 0.0, moment = 0.0;
    for (int i = 0; i < kNvisRows; ++i) {
        const double v = t.value[i][column];
        if (v > 0.8 * peak) sum += v, moment += i * v;
    }
    return sum > 0.0 ? moment / sum : 0.0;
}

void AppendE(std::string& out, double v) { out += Format("%+E", v); }

}  // namespace

// One zero-initialised table is shared by all these functions; it keeps its contents between
// commands until ClearNvis runs.
NvisTable& Nvis() {
    static NvisTable t{};
    return t;
}

// Clearing the names matters, because LoadNvisColumn refuses any column whose name is set.
void ClearNvis() {
    NvisTable& t = Nvis();
    std::memset(t.value, 0, sizeof t.value);
    for (auto& n : t.name) n.clear();
}

// Linear interpolation between the 1 nm rows, clamped to the first and last rows: 455.25 nm reads
// 0.75 of row 5 plus 0.25 of row 6.
double NvisAt(int column, double wavelength) {
    const NvisTable& t = Nvis();
    const double pos = wavelength - kFirstNm;
    if (pos <= 0.0) return t.value[0][column];
    if (pos >= kNvisRows - 1) return t.value[kNvisRows - 1][column];
    const int i = static_cast<int>(pos);
    const double f = pos - i;
    return t.value[i][column] * (1.0 - f) + t.value[i + 1][column] * f;
}

// Returns 1 on success, -3 for a column outside 1..3 or one already loaded, -1 when the file
// cannot be read and -2 for too few samples in range.
int LoadNvisColumn(const char* path, int column) {
    NvisTable& t = Nvis();
    if (column < 1 || column > 3 || !t.name[column].empty()) return -3;
    auto record = NewRecord();
    SpectralFileInfo info{};
    if (!path || ReadSpectralFile2(path, record.get(), &info) != 1) return -1;
    std::vector<double> wl, v;
    const int n = static_cast<int>(record->pointCount);
    // The kept samples stay in file order; the binary search below needs them ascending.
    for (int i = 0; i < n; ++i)
        if (record->wavelength[i] >= kFirstNm && record->wavelength[i] <= kLastNm) {
            wl.push_back(record->wavelength[i]);
            v.push_back(record->value[i]);
        }
    if (static_cast<int>(wl.size()) < kMinPoints) return -2;
    for (int r = 0; r < kNvisRows; ++r) {
        const double x = kFirstNm + r;
        double y;
        // Rows outside the sampled span take the nearest end value.
        if (x <= wl.front()) {
            y = v.front();
        } else if (x >= wl.back()) {
            y = v.back();
        } else {
            // k is the first sample above x, so wl[k-1] <= x < wl[k] and the divisor is positive;
            // samples at 500 and 502 nm give f 0.5 for row 501.
            const size_t k = std::upper_bound(wl.begin(), wl.end(), x) - wl.begin();
            const double f = (x - wl[k - 1]) / (wl[k] - wl[k - 1]);
            y = v[k - 1] + (v[k] - v[k - 1]) * f;
        }
        t.value[r][column] = y;
        // Column 0 gets the wavelength grid only when the weighting column loads.
        if (column == 1) t.value[r][0] = x;
    }
    // The caller's text stays as it is; the name is the path without its extension.
    t.name[column] = OutputStem(path).substr(0, kNameChars);
    return 1;
}

// Columns: 0 nm, 1 the nvis weighting, 2 ina, 3 inb, 4 inb shifted and scaled, 5 nm again, 6
// weighted ina, 7 weighted column 4, 8 their difference, 9 and 10 the scaled and plain running
// sums of column 8.
void CommandNVISab() {
    ClearNvis();
    NvisTable& t = Nvis();
    const std::vector<double> escale = ValueList(Option("escale=", "525:550"), 3);
    const std::vector<double> dscale = ValueList(Option("dscale=", "0.2"), 2);
    const double nmshift = OptionReal("nmshift=", "-100.0");
    const std::vector<double> nmsum = ValueList(Option("nmsum=", "518:675"), 2);
    const std::string nvis = Option("nvis=", "nvisa.csv");
    const int nvisLoaded = LoadNvisColumn(nvis.c_str(), 1);
    const std::string ina = Option("ina=", "ina.csv");
    const int aLoaded = LoadNvisColumn(ina.c_str(), 2);
    const std::string inb = Option("inb=", "inb.csv");
    const int bLoaded = LoadNvisColumn(inb.c_str(), 3);
    const double lum = OptionReal("lum=", "0");
    // Missing inputs would give sums of zeros that look like a perfect match.
    if (nvisLoaded != 1 || aLoaded != 1 || bLoaded != 1) {
        if (nvisLoaded != 1) Report("nvis [%s] load failed: %d\n", nvis.c_str(), nvisLoaded);
        if (aLoaded != 1) Report("ina [%s] load failed: %d\n", ina.c_str(), aLoaded);
        if (bLoaded != 1) Report("inb [%s] load failed: %d\n", inb.c_str(), bLoaded);
        return;
    }

    double s = nmshift;
    // The shift moves inb's centroid onto ina's: with the ina centroid at row 100 and inb's at row
    // 103, s is 3 and row 100 of column 4 reads row 103 of column 3.
    if (s == kAutoShift) s = CentroidRow(3) - CentroidRow(2);
    for (int i = 0; i < kNvisRows; ++i) {
        if (s == 0.0) {
            t.value[i][4] = t.value[i][3];
            continue;
        }
        const double x = i + s;
        // Rows whose source falls at or beyond either end become 0.
        if (x > 0.0 && x < kNvisRows - 1) {
            const int k = static_cast<int>(x);
            const double f = x - k;
            t.value[i][4] = t.value[k][3] * (1.0 - f) + t.value[k + 1][3] * f;
        } else {
            t.value[i][4] = 0.0;
        }
    }
    Report("shift=%fnm\n", s);

    if (escale[1] != 0.0) {
        // The +0.1 stops a bound such as 524.99999 from truncating one row short, so 525:550 sums
        // rows 75 to 99. Column 4 is then scaled so its sum there equals column 2's. A single
        // nonzero value is a plain factor, and 0 leaves column 4 only shifted.
        const int from = std::max(0, static_cast<int>(escale[0] - kFirstNm + 0.1));
        const int to = std::min(kNvisRows, static_cast<int>(escale[1] - kFirstNm + 0.1));
        double sa = 0.0, sb = 0.0;
        for (int i = from; i < to; ++i) sa += t.value[i][2], sb += t.value[i][4];
        if (sb != 0.0)
            for (int i = 0; i < kNvisRows; ++i) t.value[i][4] *= sa / sb;
    } else if (escale[0] != 0.0) {
        for (int i = 0; i < kNvisRows; ++i) t.value[i][4] *= escale[0];
    }

    t.name[0] = "nm";
    t.name[4] = t.name[3] + "S";
    t.name[5] = "nm";
    t.name[6] = t.name[2] + "W";
    t.name[7] = t.name[3] + "SW";
    t.name[8] = "DeltaAB";
    t.name[9] = "DeltaSUMScaled";
    t.name[10] = "DeltaSUM";
    double weighted = 0.0;
    for (int i = 0; i < kNvisRows; ++i) {
        t.value[i][5] = t.value[i][0];
        t.value[i][6] = t.value[i][2] * t.value[i][1];
        weighted += t.value[i][6];
        t.value[i][7] = t.value[i][4] * t.value[i][1];
    }
    // Printed only for a positive lum, which also keeps the division defined.
    if (lum > 0.0) Report("NVISa radiance=%+e\n", 15.0 / lum * weighted);

    double red = 0, redNeg = 0, green = 0, greenNeg = 0, blue = 0, blueNeg = 0, running = 0;
    for (int i = 0; i < kNvisRows; ++i) {
        const double nm = kFirstNm + i;
        const double v = t.value[i][6];
        // Rows at or below nmsum[0] count as blue, rows at or above nmsum[1] as red and the rest
        // as green; with the defaults, 518 nm is blue and 675 nm red. Only the weighted ina column
        // is split this way.
        double& total = nm <= nmsum[0] ? blue : (nm >= nmsum[1] ? red : green);
        double& negative = nm <= nmsum[0] ? blueNeg : (nm >= nmsum[1] ? redNeg : greenNeg);
        total += v;
        if (v < 0.0) negative += v;
        t.value[i][8] = v - t.value[i][7];
        running += t.value[i][8];
        t.value[i][10] = running;
        // The last row of column 9 is the NVIS figure reported below.
        t.value[i][9] = running * dscale[0];
    }
    Report("r%+e:%+e g%+e:%+e b%+e:%+e t%+e:%+e NVIS%+e\n", red, redNeg, green, greenNeg, blue, blueNeg,
           red + green + blue, redNeg + greenNeg + blueNeg, t.value[kNvisRows - 1][9]);

    std::string out;
    for (int c = 0; c < 11; ++c) {
        if (c) out += ',';
        out += t.name[c];
    }
    // Each line ends in a bare carriage return.
    out += '\r';
    for (int i = 0; i < kNvisRows; ++i) {
        for (int c = 0; c < 11; ++c) {
            if (c) out += ',';
            AppendE(out, t.value[i][c]);
        }
        out += '\r';
    }
    // A failed write skips the report of the output name.
    if (!WriteWholeFile("nvisab.csv", out)) return;
    Report("out=nvisab.csv\n");
}

}  // namespace kvmath::cmd
