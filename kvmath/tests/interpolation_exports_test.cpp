#include "exports.h"

namespace {

TEST(KvMathExports, Interpolation) {
    ExpectKvMathExports({"Interpolate2", "LinearInterpolation", "InterpolationMethod", "PolInt",
                         "_ZN8CPolyFit13PolynomialIntEPKfS1_ifPfS2_"});
}

}  // namespace
