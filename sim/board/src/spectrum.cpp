/*
 * Turns the light model into scan counts. LightCurve caches each pixel's light per ms for one
 * wavelength polynomial, source and scale. GenerateScan adds that light, times integration and
 * filter, to the dark level and one noise draw per pixel when noise is on. It then rounds, clips
 * and shifts each count into the int16 that is sent.
 */
#include "spectrum.h"

#include <algorithm>
#include <cmath>

namespace sim::board {

double NoiseSource::Next() {
    // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    const uint64_t r = state_ * 0x2545F4914F6CDD1Dull;
    // r >> 11 keeps 53 bits, so dividing by 2^52 gives [0, 2) and the subtraction moves it to [-1,
    // 1).
    return static_cast<double>(r >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

const std::vector<double>& LightCurve::For(const SpectrumSettings& settings, const double poly[5], size_t pixels) {
    // The source is compared by pointer, not by content; a null source stays null in source_, so
    // repeated calls with no source keep the cache.
    if (!valid_ || perMs_.size() != pixels || source_ != settings.source || scale_ != settings.sourceScale ||
        !std::equal(poly, poly + 5, poly_)) {
        const SourceSpectrum& source = settings.source ? *settings.source : DefaultSource();
        perMs_.resize(pixels);
        for (size_t p = 0; p < pixels; ++p) {
            const double nm = PolynomialWavelength(poly, static_cast<double>(p));
            perMs_[p] = Responsivity(nm) * settings.sourceScale * source.At(nm);
        }
        source_ = settings.source;
        scale_ = settings.sourceScale;
        std::copy(poly, poly + 5, poly_);
        valid_ = true;
    }
    return perMs_;
}

void GenerateScan(const SpectrumSettings& settings, NoiseSource& noise, const ScanSetup& setup,
                  const double* lightPerMs, int16_t* out, ClipState* clip) {
    const double lowest = setup.unsignedCounts ? 0.0 : -32768.0;
    const double highest = setup.unsignedCounts ? 65535.0 : 32767.0;
    const double light = setup.integrationMs * setup.filter;
    for (size_t p = 0; p < setup.pixels; ++p) {
        double count = settings.darkLevel;
        if (settings.noise != 0.0) count += settings.noise * noise.Next();
        if (!setup.shutterClosed) count += light * lightPerMs[p];
        // Rounding comes before clipping; e.g. dark 1000, no noise, 25 ms, filter 1 and 40 per ms
        // give 2000, sent as 2000, or as 2000 - 32768 = -30768 on an unsigned front end.
        count = std::round(count);
        if (count > highest) {
            count = highest;
            // Clip marks are only ever set here, so they gather over calls until the caller clears
            // them.
            clip->high = true;
        } else if (count < lowest) {
            count = lowest;
            clip->low = true;
        }
        if (setup.unsignedCounts) count -= 32768.0;
        out[p] = static_cast<int16_t>(count);
    }
}

}  // namespace sim::board
