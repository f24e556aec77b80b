/*
 * Runs the GenerateSDFMatrix job end to end. Each test writes synthetic single-line spectra with
 * WriteSpectralFile2 into a folder and a settings text of label=value lines naming that folder and
 * the output files. It then checks the reports, the D matrix text, the C matrix text and
 * slmatrix.bin. The SdfJob fixture moves the working directory into the scratch folder for each
 * test and restores it in TearDown, since the job writes its reports to the working folder. The
 * cases are a 1024-pixel detector, refusals with their codes and a 64-pixel detector with a noise
 * percentile above 100.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "file_fixture.h"
#include "kvmath/spectral_files.h"
#include "kvmath/stray_light.h"

namespace {

namespace fs = std::filesystem;
// The detector size used by default for both the settings and the line spectra.
constexpr int N = 1024;

// Runs in the scratch folder, since the job writes its reports to the working folder.
class SdfJob : public ScratchFiles {
protected:
    void SetUp() override {
        ScratchFiles::SetUp();
        previous_ = fs::current_path();
        fs::current_path(path(""));
    }
    void TearDown() override {
        // The working directory is restored before the parent teardown, reversing the order of
        // SetUp.
        fs::current_path(previous_);
        ScratchFiles::TearDown();
    }

    // A tagged spectral file of one line at `centre`: a narrow peak with a
    // weak broad stray-light pedestal.
    void WriteLine(const std::string& name, int centre, float integrationMs, int points = N) {
        // Each pixel's value is integrationMs times a narrow Gaussian of height 20000 plus a
        // pedestal of 20 falling as exp(-|d|/150). At the centre the value is integrationMs *
        // 20020, or 40040 for 2 ms.
        auto r = zeroed<SpectralFile>();
        std::strcpy(r->header, "line");
        std::strcpy(r->unitName, "Counts");
        r->pointCount = static_cast<float>(points);
        r->startWavelength = 0;
        // The wavelength equals the pixel index, so start is 0 and end is points - 1.
        r->endWavelength = static_cast<float>(points - 1);
        for (int i = 0; i < points; ++i) {
            const double d = i - centre;
            r->wavelength[i] = static_cast<float>(i);
            r->value[i] = static_cast<float>(integrationMs * (20000.0 * std::exp(-d * d / 4.0) +
                                                              20.0 * std::exp(-std::abs(d) / 150.0)));
        }
        r->infoCount = 1;
        // The info line carries the time without a bracketed key, for example "2.0 Integration
        // Time".
        std::snprintf(r->info[0], sizeof r->info[0], "%.1f Integration Time", integrationMs);
        // The file goes under "lines/", which each test creates before calling this.
        ASSERT_EQ(WriteSpectralFile2(path("lines/" + name).c_str(), r.get()), 1);
    }

    // Rows, row length and pixels to process are all n. End columns and the CDF threshold come
    // from the arguments, and the other 15 values are fixed, such as in-band width 4 and peak
    // threshold 10. The D and C matrix file names and the folder follow.
    static std::string Settings(int n, int endColumns, const std::string& folder, int cdfPercent = 0) {
        const char* labels[] = {"Rows", "Row length", "Pixels to process", "In-Band width fixed (pixels)",
                                "Noise Floor (counts)", "Remove Noise Spikes", "Apply Median Filter",
                                "Median Filter Width (pixels)", "Max Allowed Distance from Peak Left Side (pixels)",
                                "Max Allowed Distance from Peak Right Side (pixels)", "Apply Convolution Filter",
                                "Convolution Filter Width (pixels)", "DMatrix - End columns to remove",
                                "CDF Noise Threshold", "In-Band width Uses Linear Fit",
                                "In-Band width Linear Fit Low Start", "In-Band width Linear Fit High Start",
                                "Apply Boxcar Filter", "Boxcar Filter Width", "Peak Signal Threshold"};
        const std::string values[] = {std::to_string(n), std::to_string(n), std::to_string(n), "4", "0", "0", "0",
                                      "5", "1023", "1023", "0", "5", std::to_string(endColumns), std::to_string(cdfPercent), "0", "0", "0",
                                      "0", "3", "10"};
        std::string s;
        // The bound 20 must match the size of both arrays.
        for (int i = 0; i < 20; ++i) s += std::string(labels[i]) + "=" + values[i] + "\r\n";
        s += "D matrix=dmatrix.csv\r\nC matrix=cmatrix.csv\r\nFolder=" + folder + "\r\n";
        return s;
    }

private:
    fs::path previous_;
};

TEST_F(SdfJob, FolderOfLinesGivesDAndItsSmoothedInverse) {
    fs::create_directories(path("lines"));
    // Lines every 32 pixels: every pixel is nearest one peak, only the peaks make columns.
    for (int k = 0; k < 32; ++k) WriteLine("line" + std::to_string(k) + (k % 2 ? ".CSV" : ".csv"), 16 + 32 * k, 2.0f);
    write("settings.txt", Settings(N, 2, "lines"));
    // The job returns 0 on success.
    ASSERT_EQ(GenerateSDFMatrix("settings.txt"), 0);

    for (const char* f : {"StrayLight_LocatePeakPixels.csv", "StrayLight_Input.txt", "StrayLightProcess.txt"})
        EXPECT_TRUE(fs::exists(path(f))) << f;
    const std::string peaks = read(path("StrayLight_LocatePeakPixels.csv"));
    // 33 line ends are one per line file plus one more.
    EXPECT_EQ(std::count(peaks.begin(), peaks.end(), '\n'), 33);  // upper-case names are read too
    EXPECT_NE(peaks.find("lines/line1.CSV,48,"), std::string::npos) << peaks.substr(0, 200);
    const std::string process = read(path("StrayLightProcess.txt"));
    // Pixel 16 is line0's peak and is processed, while pixel 17, nearest the same line, is
    // reported as skipped.
    EXPECT_NE(process.find("\r\n16,0,lines/line0.csv,16\r\n"), std::string::npos);
    EXPECT_NE(process.find("\r\n17,0,lines/line0.csv,Skipping 17\r\n"), std::string::npos);
    EXPECT_NE(read(path("StrayLight_Input.txt")).find("DMatrix - End columns to remove 2\r\n"), std::string::npos);
    // slmatrix.bin holds N * N four-byte values.
    EXPECT_EQ(fs::file_size(path("slmatrix.bin")), 4u * N * N);

    std::vector<double> d(size_t(N) * N), written(size_t(N) * N);
    unsigned n = 0;
    ASSERT_EQ(StrayLightReadSDFMatrixFile(d.data(), &n, "dmatrix.csv", N), 1);
    ASSERT_EQ(StrayLightReadSDFMatrixFile(written.data(), &n, "cmatrix.csv", N), 1);
    // Column 48 (a line) holds its normalised pedestal with the in-band pixels cleared.
    EXPECT_EQ(d[size_t(48) * N + 48], 0.0);
    // Below the peak, column 48 holds pedestal. Column 49 holds nothing because it is no line's
    // peak.
    EXPECT_GT(d[size_t(100) * N + 48], 0.0);
    EXPECT_EQ(d[size_t(100) * N + 49], 0.0);
    EXPECT_EQ(d[size_t(100) * N + 1], 0.0);  // end columns removed

    // C is built from D here, and ipd becomes I + D in place. The loops then check that C * ((I +
    // D) * v) gives back v within 1e-9 for a smooth vector.
    std::vector<double> ipd = d, c(size_t(N) * N);
    ASSERT_EQ(StrayLightGenerateCMatrix(ipd.data(), N, c.data()), 1);
    std::vector<double> v(N), w(N, 0.0), back(N, 0.0);
    for (int i = 0; i < N; ++i) v[i] = 1.0 + std::sin(i * 0.01);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) w[i] += ipd[size_t(i) * N + j] * v[j];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) back[i] += c[size_t(i) * N + j] * w[j];
    for (int i = 0; i < N; ++i) ASSERT_NEAR(back[i], v[i], 1e-9) << i;

    // The written C has a zero first row and a zero last column.
    for (int k = 0; k < N; ++k) {
        EXPECT_EQ(written[k], 0.0);
        EXPECT_EQ(written[size_t(k) * N + N - 1], 0.0);
    }
    // Smoothing spreads each line's column over its diagonal neighbours, which
    // hold none: interior elements move by at most the largest stray-light term.
    double worst = 0.0, largest = 0.0;
    for (int r = 0; r < N; ++r)
        for (int col = 0; col < N; ++col)
            if (r != col) largest = std::max(largest, std::abs(c[size_t(r) * N + col]));
    for (int r = 1; r < N - 1; ++r)
        for (int col = 1; col < N - 1; ++col)
            worst = std::max(worst, std::abs(written[size_t(r) * N + col] - c[size_t(r) * N + col]));
    EXPECT_LE(worst, largest);
    // The interior diagonal at pixel 500 is almost unchanged by the smoothing.
    EXPECT_NEAR(written[size_t(500) * N + 500], c[size_t(500) * N + 500], 1e-4);
}

TEST_F(SdfJob, RefusalsWriteNothing) {
    fs::create_directories(path("empty"));
    write("settings.txt", Settings(N, 0, "empty"));
    // An empty folder gives -1 and writes no report and no binary matrix.
    EXPECT_EQ(GenerateSDFMatrix("settings.txt"), -1);
    EXPECT_FALSE(fs::exists(path("StrayLight_LocatePeakPixels.csv")));
    EXPECT_FALSE(fs::exists(path("slmatrix.bin")));

    EXPECT_EQ(GenerateSDFMatrix("missing.txt"), -2);
    struct Case {
        int n, end;
    } bad[] = {{5000, 0}, {0, 0}, {N, N + 1}};
    for (const auto& b : bad) {
        write("bad.txt", Settings(b.n, b.end, "empty"));
        EXPECT_EQ(GenerateSDFMatrix("bad.txt"), -3) << b.n << " " << b.end;
    }
    // Lines of another size than the settings take no part.
    fs::create_directories(path("lines"));
    WriteLine("a.csv", 100, 1.0f);
    write("small.txt", Settings(512, 0, "lines"));
    // The 1024-point line does not match the 512-pixel settings, so no line takes part and the job
    // returns -4.
    EXPECT_EQ(GenerateSDFMatrix("small.txt"), -4);
}

TEST_F(SdfJob, SmallDetectorAndAFullNoisePercentile) {
    constexpr int n = 64;
    fs::create_directories(path("lines"));
    // The name's digit gives centres 8, 24, 40 and 56.
    for (const char* name : {"l0.csv", "l1.csv", "l2.csv", "l3.csv"}) WriteLine(name, 8 + 16 * (name[1] - '0'), 1.0f, n);
    // A percentile of 150 takes the largest value instead of reading past the sorted copy.
    write("settings.txt", Settings(n, 0, "lines", 150));
    ASSERT_EQ(GenerateSDFMatrix("settings.txt"), 0);
    EXPECT_EQ(fs::file_size(path("slmatrix.bin")), 4u * n * n);
    std::vector<float> c(n * n);
    // The last argument 1 selects binary reading, and the return value is the count of values
    // read.
    ASSERT_EQ(StrayLightReadCmatrixFile(c.data(), "slmatrix.bin", n * n, 1), n * n);
    // Smoothed at its own size: borders 0, the interior diagonal near 1.
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(c[k], 0.0f);
        EXPECT_EQ(c[size_t(k) * n + n - 1], 0.0f);
    }
    EXPECT_NEAR(c[size_t(30) * n + 30], 1.0f, 1e-6);
}

}  // namespace
