#include "kvmath/integration.h"

extern "C" {

float IntegrationDiscrete(const float* wl, const float* values, int n) {
    if (!wl || !values || n < 2) return 0.0f;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        const float width = wl[i] - wl[i - 1];
        if (!(wl[i] > wl[i - 1])) return 0.0f;
        const float pair = values[i] + values[i - 1];
        sum += static_cast<double>(pair) * 0.5 * width;
    }
    return static_cast<float>(sum);
}

double IntegrationDiscreteD(const double* wl, const double* values, int n) {
    if (!wl || !values || n < 2) return 0.0;
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        if (!(wl[i] > wl[i - 1])) return 0.0;
        sum += (values[i] + values[i - 1]) * 0.5 * (wl[i] - wl[i - 1]);
    }
    return sum;
}

}  // extern "C"
