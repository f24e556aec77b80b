// The station's board, started with the argument list station-peers gives it,
// driven through the sensor interface after the program's on-line: where the
// shutter and the log filter hang, the dark-corrected scan, and the demo's
// calibration file that turns such a scan back into the source.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "kvmath/interpolation.h"
#include "kvmath/spectral_files.h"
#include "sim/board/light.h"
#include "spexar_fixture.h"

namespace spexar_test {
namespace {

using sim::board::code::kSetOutputs;

// The level every pixel reads with no light; the closed-shutter scan must equal it exactly, and a
// dark-corrected scan has it taken away.
constexpr double kDark = 1000.0;
// The pixel count the station sensor reports; LastScan fails unless the last scan returns exactly
// this many.
constexpr int kPixels = 1024;

// The station sensor's wavelength at a pixel, from the floats its image holds.
double Nm(int pixel) {
    // Each coefficient is a float literal, so the double array holds the float-rounded values the
    // sensor image stores; as double literals the expected wavelengths would shift slightly. Pixel
    // 0 maps to 350 nm.
    const double c[5] = {350.0f, 0.66f, -1.0e-5f, 0.0f, 0.0f};
    return sim::board::PolynomialWavelength(c, pixel);
}
double Light(int pixel, double ms) {
    // Expected counts above dark at a pixel: integration time times responsivity times the default
    // source at that wavelength, so 100 ms gives exactly twice the 50 ms value.
    return ms * sim::board::Responsivity(Nm(pixel)) * sim::board::DefaultSource().At(Nm(pixel));
}

std::vector<float> LastScan() {
    // The buffer is sized for the largest sensor because the call fills it, then trimmed to the
    // count it reported.
    std::vector<float> scan(KVDACQ_MAX_PIXELS);
    EXPECT_EQ(KvDACQGetLastScanData(scan.data()), kPixels);
    scan.resize(kPixels);
    return scan;
}

int DarkThenLight() {
    double darkMin = 0, darkMax = 0, lightMin = 0, lightMax = 0;
    // As the tests below show, this drives output one closed, open, closed and leaves the light
    // with the dark removed as the last scan; the four extremes it reports are ignored.
    return KvDACQCompleteScan3(1, 1, 0, 0, 0, 0, nullptr, &darkMin, &darkMax, &lightMin, &lightMax);
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StationBoardLight : public SpexarTest {
protected:
    void OnLine(double ms) {
        // The board is added before the button is pressed, so going on-line has a board to open;
        // the integration time is set only once on-line, and a 0.0f return counts as failure.
        board_ = AddStationBoard();
        ASSERT_EQ(PressOnOffLine(), 0);
        ASSERT_NE(KvDACQSetIntegrationTime(static_cast<float>(ms)), 0.0f);
    }
    // The levels the board was sent for an output, in order.
    std::vector<int> Levels(int output) const {
        std::vector<int> levels;
        // Outputs are numbered from 1: output 1 is bit 0x1, output 2 is 0x2. The low half of a
        // request's word says which outputs it touches and the same bit shifted up 16 carries the
        // level, so 0x00010001 sets output 1 to 1.
        const uint32_t bit = 1u << (output - 1);
        for (const auto& r : board_->Requests(kSetOutputs))
            if (r.fields.outputWord & bit) levels.push_back((r.fields.outputWord >> 16 & bit) ? 1 : 0);
        return levels;
    }
    sim::board::Board* board_ = nullptr;
};

TEST_F(StationBoardLight, TheShutterOnOutputOneLetsTheLightThroughOnlyWhileOpen) {
    OnLine(50);
    ASSERT_EQ(KvDACQShutter(0), 1);
    ASSERT_EQ(KvDACQSpectralScan(2, 0, 0), 1);
    for (float v : LastScan()) ASSERT_EQ(v, kDark);
    ASSERT_EQ(KvDACQShutter(1), 1);
    EXPECT_EQ(board_->Outputs() & 1, 1);
    ASSERT_EQ(KvDACQSpectralScan(2, 0, 0), 1);
    const std::vector<float> open = LastScan();
    for (int p = 0; p < kPixels; ++p) ASSERT_NEAR(open[p], kDark + Light(p, 50), 1.0) << p;
}

TEST_F(StationBoardLight, TheDarkCorrectedScanIsTheLightAloneAtEveryPixel) {
    OnLine(100);
    // Cleared so that Levels sees only the requests of the scan below, not those of going on-line.
    board_->ClearRequests();
    ASSERT_EQ(DarkThenLight(), 1);
    EXPECT_EQ(Levels(1), (std::vector<int>{0, 1, 0})) << "dark pass closed, light pass open";
    const std::vector<float> scan = LastScan();
    // No kDark here: the result must be the light alone, within one count.
    for (int p = 0; p < kPixels; ++p) ASSERT_NEAR(scan[p], Light(p, 100), 1.0) << p;
}

TEST_F(StationBoardLight, OutputTwoKeepsTheLogFiltersLevelAcrossADarkThenLightScan) {
    OnLine(100);
    // Switching the log filter on sets output two high, as the check after the scan shows.
    ASSERT_EQ(NorvikLogFilter(1), 1);
    board_->ClearRequests();
    ASSERT_EQ(DarkThenLight(), 1);
    for (int level : Levels(2)) EXPECT_EQ(level, 1);
    EXPECT_EQ(board_->Outputs() & 2, 2);
    // The light came through the filter's transmittance.
    const std::vector<float> scan = LastScan();
    // One tenth of the unfiltered light at pixel 600 is the filter's transmittance.
    EXPECT_NEAR(scan[600], 0.1 * Light(600, 100), 1.0);
    ASSERT_EQ(NorvikLogFilter(0), 1);
    EXPECT_EQ(board_->Outputs() & 2, 0);
}

TEST_F(StationBoardLight, TheDemoCalibrationFileIsRegeneratedByteForByte) {
    const std::string made = root_ + "/DemoIrradiance.cal";
    const std::string command = std::string(DEMO_CALIBRATION_FILE) + " " + made;
    // The generator writes its file into this test's own folder and must exit with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string seed = std::string(TESSARY_DEMO_SEED) + "/spectral/DemoIrradiance.cal";
    EXPECT_EQ(Bytes(made), Bytes(seed)) << "regenerate the seed with demo_calibration_file";
}

TEST_F(StationBoardLight, ACalibratedDarkThenLightScanGivesIlluminantA) {
    auto file = std::make_unique<SpectralFile>();
    SpectralFileInfo info{};
    const std::string seed = std::string(TESSARY_DEMO_SEED) + "/spectral/DemoIrradiance.cal";
    ASSERT_EQ(ReadSpectralFile2(seed.c_str(), file.get(), &info), 1);
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(std::string(file->unitName).rfind("Irradiance", 0), 0u);
    EXPECT_FLOAT_EQ(info.integrationTimeMs, 100.0f);
    const int n = static_cast<int>(file->pointCount);
    ASSERT_EQ(n, kPixels);
    std::vector<float> wl(kPixels);
    for (int p = 0; p < kPixels; ++p) wl[p] = static_cast<float>(Nm(p));
    std::vector<float> factors(kPixels);
    // The file's factors are resampled onto the station's own pixel wavelengths; a negative return
    // fails.
    ASSERT_GE(Interpolate2(file->wavelength, file->value, n, wl.data(), factors.data(), kPixels), 0);
    OnLine(50);
    for (double ms : {50.0, 100.0}) {
        ASSERT_NE(KvDACQSetIntegrationTime(static_cast<float>(ms)), 0.0f);
        ASSERT_EQ(DarkThenLight(), 1);
        const std::vector<float> scan = LastScan();
        for (int p = 0; p < kPixels; ++p) {
            const double nm = wl[p];
            if (nm < 360.0 || nm > 1000.0) continue;
            // The calibration was made at 100 ms, so a 50 ms scan is scaled by 100/50 = 2 before
            // comparing with the source.
            const double value = scan[p] * factors[p] * 100.0 / ms;
            const double a = sim::board::DefaultSource().At(nm);
            // Within 0.5 % over 380-780 nm, 1 % outside it; pixels outside 360-1000 nm are skipped
            // above.
            const double tolerance = nm >= 380.0 && nm <= 780.0 ? 0.005 : 0.01;
            ASSERT_NEAR(value / a, 1.0, tolerance) << ms << " ms, " << nm << " nm";
        }
    }
}

}  // namespace
}  // namespace spexar_test
