/*
 * Passes the exact exported names of the interpolation, resampling, differentiation, integration
 * and centroid routines to ExpectKvMathExports, which checks that the library exports each of them
 * under that name.
 */
#include "exports.h"

namespace {

TEST(KvMathExports, Interpolation) {
    ExpectKvMathExports({"Interpolate2", "LinearInterpolation", "InterpolationMethod", "PolInt",
                         "_ZN8CPolyFit13PolynomialIntEPKfS1_ifPfS2_", "InterpolateVB", "KvMathSpectralResample",
                         "KvMathSpectralResampleRangedInterval", "ZeroPadSpectralData", "Differentiate", "Integrate",
                         "IntegrateKv", "IntegrateKv_", "Integrate_CIE", "IntegrateAbsolute_CIE", "IntegrateFeathra",
                         "Centroid", "dCentroid", "Centroid2", "CentroidFeathra"});
}

}  // namespace
