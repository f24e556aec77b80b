// Writes the demo's spectroradiometer calibration file: on the wavelengths of
// the first 1024 pixels of the station's emulated board, the factor
// 1 / (R(lambda) x 100 ms) that turns a dark-subtracted scan of 100 ms into the
// board's source values, R being the board's responsivity.
//   demo_calibration_file OUTPUT
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kvmath/spectral_files.h"
#include "sim/board/command_line.h"
#include "sim/board/light.h"
#include "station_board.h"

namespace {

constexpr int kPixels = 1024;
constexpr double kCalibrationTimeMs = 100.0;

// c0..c4 of the sensor block of the station board's front-end image.
bool StationPolynomial(double c[5], std::string* error) {
    sim::board::BoardOptions options;
    if (sim::board::ParseBoardArguments(station::SpectroradiometerBoardArguments(), &options, error) != 0) return false;
    const auto& images = options.boards.at(0).eeproms;
    const auto it = images.find(sim::board::kFrontEndAddress);
    if (it == images.end()) {
        *error = "the station's board has no front-end image";
        return false;
    }
    const auto word = [&](size_t at) {
        float v;
        std::memcpy(&v, it->second.data() + at, sizeof v);
        return static_cast<double>(v);
    };
    for (int k = 0; k < 4; ++k) c[k] = word(24 + 4 * static_cast<size_t>(k));
    c[4] = word(40);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_calibration_file OUTPUT\n");
        return 2;
    }
    double c[5];
    std::string error;
    if (!StationPolynomial(c, &error)) {
        std::fprintf(stderr, "demo_calibration_file: %s\n", error.c_str());
        return 1;
    }
    auto file = std::make_unique<SpectralFile>();
    std::memset(file.get(), 0, sizeof *file);
    std::snprintf(file->unitName, sizeof file->unitName, "%s", "Irradiance (\xB5W/cm\xB2/nm)");
    std::snprintf(file->header, sizeof file->header, "%s", "Demo calibration of the emulated board");
    for (int p = 0; p < kPixels; ++p) {
        const double nm = sim::board::PolynomialWavelength(c, p);
        file->wavelength[p] = static_cast<float>(nm);
        file->value[p] = static_cast<float>(1.0 / (sim::board::Responsivity(nm) * kCalibrationTimeMs));
    }
    file->startWavelength = file->wavelength[0];
    file->endWavelength = file->wavelength[kPixels - 1];
    file->pointCount = kPixels;
    file->infoCount = 1;
    std::snprintf(file->info[0], sizeof file->info[0], "%.0f [Integration Time ms]", kCalibrationTimeMs);
    if (WriteSpectralFile2(argv[1], file.get()) != 1) {
        std::fprintf(stderr, "demo_calibration_file: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
