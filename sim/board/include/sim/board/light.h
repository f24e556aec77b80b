#pragma once
// The light an emulated board's sensor sees. At sensor pixel p (from 0) a scan
// counts
//     dark level + noise + t x R(lambda(p)) x k x S(lambda(p)) x F
// with only the dark level and the noise while the shutter is closed, clipped
// to the front end's converter range. t is the integration time (ms) of the
// acquisition's parameters; lambda(p) = sum of c_k p^k from the sensor block
// of the image the board was started with; S the source spectrum (linear
// between its points, 0 outside them); k the source scale; F 1, or the log
// filter's transmittance while its output is high.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim::board {

// The sensor's responsivity in counts per ms per unit of source value:
//     R(lambda) = 1.5 x exp(-((lambda - 650 nm) / 300 nm)^2 / 2)
// smooth and above zero at every wavelength; the default source then peaks
// near 33 000 counts at 100 ms on the station's spectroradiometer.
constexpr double kResponsivityPeak = 1.5;
constexpr double kResponsivityCentreNm = 650.0;
constexpr double kResponsivityWidthNm = 300.0;
double Responsivity(double nm);

// CIE illuminant A's defining formula (relative to 100 at 560 nm).
double IlluminantA(double nm);

// A source as points of rising wavelength (nm) and value.
struct SourceSpectrum {
    std::vector<double> nm;
    std::vector<double> value;
    // Linear between the points, 0 outside them.
    double At(double wavelength) const;
};

// Every line that begins with two numbers (separated by a comma, a semicolon,
// tabs or blanks) is a point; other lines are skipped. Wavelengths must rise
// and at least two points must come; otherwise false with a message naming
// `name`.
bool ParseSource(std::string_view text, const std::string& name, SourceSpectrum* out, std::string* error);
bool ReadSourceFile(const std::string& path, SourceSpectrum* out, std::string* error);

// CIE illuminant A from 300 nm to 1100 nm in 1 nm steps: the published table
// to 830 nm, the formula beyond.
const SourceSpectrum& DefaultSource();

// The published illuminant-A table (300-830 nm, 1 nm), as printed; generated.
extern const int kIlluminantATableFirstNm;
extern const int kIlluminantATablePoints;
extern const double kIlluminantATable[];
// Its continuation by the formula, 831-1100 nm; generated.
extern const int kIlluminantAFormulaPoints;
extern const double kIlluminantAFormula[];

// lambda(p) of a sensor block's polynomial c0..c4 (nm).
double PolynomialWavelength(const double c[5], double pixel);

}  // namespace sim::board
