// The matrix and transform routines are exported by name with C linkage.
#include "exports.h"

namespace {

TEST(KvMathExports, MatrixRoutines) {
    ExpectKvMathExports({"InterpolateLagrangePolynomial", "MatrixMultiplication", "SVDCMP", "MatrixGaussJordan",
                         "MatrixLoad", "MatrixGetElement", "MatrixClear", "VB_SVDCMP", "VB_MatrixGaussJordan"});
    ExpectKvMathHidden({"_ZN6kvmath12svdDecomposeEPPfiiS0_S1_", "_ZN6kvmath11gaussJordanEPPfiS1_i"});
}

TEST(KvMathExports, TransformsAndConvolutions) {
    ExpectKvMathExports({"FFTDiscrete", "FFTDiscrete2", "FFTDiscreteShift", "convolution_1d", "convolution_1dD",
                         "convolution_2dD", "convolution", "MTF_1d", "lcf"});
}

}  // namespace
