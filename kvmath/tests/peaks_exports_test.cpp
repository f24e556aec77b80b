/*
 * Checks that the library exports each listed peak, line-width, polynomial and regression entry
 * point by symbol name, including three mangled member names of CPolyFit and CPeakWavelength.
 */
#include "exports.h"

namespace {

TEST(KvMathExports, PeaksAndFits) {
    ExpectKvMathExports({"GetPeakWavelength", "GetPeakWavelength2", "GetInterpolatedPeakWavelength", "WLArrayPosition",
                         "LineWidthCalc", "FWHM", "OLDFWHM", "EdgeOrSlit", "PolCof", "PolynomialValue", "fitLinear",
                         "LineEquation", "LineEquationCalc", "RegressionPolyFit", "RegressionGetY",
                         "RegressionGetXWLCal", "_ZN8CPolyFit13PolynomialCofEPKfS1_iPf",
                         "_ZN8CPolyFit6ddpolyEPKfifPfi", "_ZN15CPeakWavelength7MaximumERKSt6vectorIdSaIdEES4_RdS5_"});
}

}  // namespace
