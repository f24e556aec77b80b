#include "kvmath/cct.h"

#include <cmath>

namespace {

constexpr double kC1 = 37418.32;  // W um^4 / cm^2
constexpr double kC2 = 14387.86;  // um K
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxTerms = 1000000;

bool temperatureValid(float t) { return t > 0.0f && t <= 100000.0f; }

// Sum over n >= 1 of [g(n x2) - g(n x1)] / n^4, the band integral of Planck's law.
template <typename G, typename Done>
double bandSeries(double x1, double x2, G g, Done done) {
    double sum = 0.0;
    for (int n = 1; n <= kMaxTerms; ++n) {
        const double n4 = static_cast<double>(n) * n * n * n;
        const double term = (g(n * x2) - g(n * x1)) / n4;
        const double before = sum;
        sum += term;
        if (done(term, before, sum)) break;
    }
    return sum;
}

}  // namespace

extern "C" {

float WeinDisplacementLaw(float temperatureK) {
    if (!temperatureValid(temperatureK)) return -1.0f;
    return static_cast<float>(1.9864775901806078e-25 / (6.856665e-23 * temperatureK));
}

int BlackBodyCurve(float temperatureK, float startUm, float endUm, float stepUm, float* values) {
    if (!(startUm < endUm)) return -1;
    if (!(stepUm > 0.0f)) return -2;
    if (!values) return -3;
    if (!temperatureValid(temperatureK)) return -5;
    const float span = std::ceil((endUm - startUm) / stepUm);
    if (!(span <= 9998.0f)) return -4;
    const int n = static_cast<int>(span) + 1;
    for (int i = 0; i < n; ++i) {
        const double lambda = startUm + static_cast<float>(i) * stepUm;
        values[i] = static_cast<float>(kC1 / (std::pow(lambda, 5) * std::expm1(kC2 / (lambda * temperatureK))));
    }
    return 1;
}

float WattFlux(float temperatureK, float fromUm, float toUm) {
    if (!(fromUm < toUm) || !(temperatureK > 0.0f) || !(fromUm > 0.0f)) return 0.0f;
    const double t = temperatureK;
    const double x1 = kC2 / (t * fromUm), x2 = kC2 / (t * toUm);
    auto F = [](double s) { return std::exp(-s) * (((s + 3) * s + 6) * s + 6); };
    const double sum = bandSeries(x1, x2, F, [](double term, double, double s) {
        return std::fabs(term) <= 1e-8 * std::fabs(s);
    });
    return static_cast<float>(t * t * t * t * 2.77939069262783e-13 * kPi * sum);
}

float WattDerivative(float temperatureK, float fromUm, float toUm) {
    if (!(fromUm < toUm) || !(temperatureK > 0.0f) || !(fromUm > 0.0f)) return 0.0f;
    const double t = temperatureK;
    const double x1 = kC2 / (t * fromUm), x2 = kC2 / (t * toUm);
    auto G = [](double s) { return std::exp(-s) * ((((s + 4) * s + 12) * s + 24) * s + 24); };
    const double sum = bandSeries(x1, x2, G, [](double, double before, double s) {
        return std::fabs(s - before) <= 1e-8 * std::fabs(s);
    });
    return static_cast<float>(kC1 / std::pow(kC2, 4) * t * t * t * sum);
}

}  // extern "C"
