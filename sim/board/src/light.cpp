/*
 * Models the light reaching the sensor: a Gaussian responsivity, the illuminant A curve, a
 * polynomial pixel-to-wavelength map, and a source spectrum sampled at rising wavelengths and
 * linearly interpolated. A spectrum comes either from a text file through ReadSourceFile and
 * ParseSource, which keep each line starting with two numbers, or from DefaultSource.
 * DefaultSource joins a tabulated part with a formula part once and caches the result.
 */
#include "sim/board/light.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace sim::board {

namespace {

constexpr double kSecondRadiationConstant = 1.435e7;  // nm K
constexpr double kIlluminantAKelvin = 2848.0;

// One number at `at` of the line (whatever the locale); moves past it. False
// when none starts there.
bool TakeNumber(std::string_view line, size_t* at, double* out) {
    const char* begin = line.data() + *at;
    const char* last = line.data() + line.size();
    double v = 0;
    const auto [end, ec] = std::from_chars(begin, last, v);
    if (ec != std::errc() || end == begin || !std::isfinite(v)) return false;
    *at += static_cast<size_t>(end - begin);
    *out = v;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Two numbers at the line's start, apart by one comma or semicolon or by blanks.
bool ParsePoint(std::string_view line, double* nm, double* value) {
    size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (!TakeNumber(line, &at, nm)) return false;
    const size_t afterFirst = at;
    while (at < line.size() && IsBlank(line[at])) ++at;
    // A comma or semicolon may stand between the numbers, with blanks around it; otherwise at
    // least one blank is needed. "500 1.2" and "500;1.2" pass, "500x1.2" fails, and text after the
    // second number is ignored.
    if (at < line.size() && (line[at] == ',' || line[at] == ';')) {
        ++at;
        while (at < line.size() && IsBlank(line[at])) ++at;
    } else if (at == afterFirst) {
        return false;
    }
    return TakeNumber(line, &at, value);
}

}  // namespace

double Responsivity(double nm) {
    const double z = (nm - kResponsivityCentreNm) / kResponsivityWidthNm;
    return kResponsivityPeak * std::exp(-0.5 * z * z);
}

double IlluminantA(double nm) {
    const double c = kSecondRadiationConstant / kIlluminantAKelvin;
    // Normalised to 100 at 560 nm, where the power and the expm1 ratio are both 1.
    return 100.0 * std::pow(560.0 / nm, 5) * std::expm1(c / 560.0) / std::expm1(c / nm);
}

double PolynomialWavelength(const double c[5], double pixel) {
    double nm = 0.0;
    // Horner's rule for c[0] + c[1]p + ... + c[4]p^4: c = {300, 0.5, 0, 0, 0} at pixel 100 gives
    // 350 nm.
    for (int k = 4; k >= 0; --k) nm = nm * pixel + c[k];
    return nm;
}

double SourceSpectrum::At(double wavelength) const {
    // Outside the sampled range, or for NaN (which fails both comparisons), the value is 0.
    if (nm.size() < 2 || !(wavelength >= nm.front()) || !(wavelength <= nm.back())) return 0.0;
    const size_t hi = static_cast<size_t>(std::upper_bound(nm.begin(), nm.end(), wavelength) - nm.begin());
    // upper_bound reaches the end only at exactly the last wavelength. Otherwise, with points
    // (400, 10) and (500, 20), 450 nm gives f = 0.5 and 15.
    if (hi >= nm.size()) return value.back();
    const size_t lo = hi - 1;
    const double f = (wavelength - nm[lo]) / (nm[hi] - nm[lo]);
    return value[lo] + f * (value[hi] - value[lo]);
}

bool ParseSource(std::string_view text, const std::string& name, SourceSpectrum* out, std::string* error) {
    SourceSpectrum s;
    size_t start = 0;
    // The loop runs once past the last newline, so a final line without a newline is still read. A
    // trailing newline only adds an empty line with no point.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        double nm = 0, value = 0;
        if (ParsePoint(line, &nm, &value)) {
            // Strictly rising wavelengths let At use binary search, so a repeated wavelength is an
            // error too.
            if (!s.nm.empty() && !(nm > s.nm.back())) {
                *error = "the wavelengths of " + name + " do not rise (" + std::to_string(nm) + " nm after " +
                         std::to_string(s.nm.back()) + " nm)";
                return false;
            }
            s.nm.push_back(nm);
            s.value.push_back(value);
        }
        start = end + 1;
    }
    if (s.nm.size() < 2) {
        *error = name + " holds fewer than 2 points of wavelength and value";
        return false;
    }
    *out = std::move(s);
    return true;
}

bool ReadSourceFile(const std::string& path, SourceSpectrum* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the source file " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        *error = "cannot read the source file " + path;
        return false;
    }
    return ParseSource(text.str(), path, out, error);
}

const SourceSpectrum& DefaultSource() {
    // Built on first call; the formula points continue in 1 nm steps right after the table's last
    // wavelength.
    static const SourceSpectrum source = [] {
        SourceSpectrum s;
        for (int i = 0; i < kIlluminantATablePoints; ++i) {
            s.nm.push_back(kIlluminantATableFirstNm + i);
            s.value.push_back(kIlluminantATable[i]);
        }
        const int next = kIlluminantATableFirstNm + kIlluminantATablePoints;
        for (int i = 0; i < kIlluminantAFormulaPoints; ++i) {
            s.nm.push_back(next + i);
            s.value.push_back(kIlluminantAFormula[i]);
        }
        return s;
    }();
    return source;
}

}  // namespace sim::board
