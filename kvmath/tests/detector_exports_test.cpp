// The detector corrections, the wavelength polynomial and the line table are exported by name.
#include "exports.h"

namespace {

TEST(DetectorExports, CorrectionsPolynomialAndLines) {
    ExpectKvMathExports({
        "DetectorArrayBadPixelSubd", "DetectorArrayBadPixelSub", "DetectorArrayBadPixelSubW",
        "DetectorArrayBadPixelSubdOLD", "DefectivePixelReplacement", "DetectorCreateBadPixelMap",
        "DetectorRemoveSingleBad", "GetPexaWLSpectralSample", "WavelengthForPixelFromPolyCal",
        "WavelengthArrayFromPolyCal", "PixelFromWavelengthPolyCal", "GetTransitionLineList",
        "GenerateSimulatedTransitionLines", "SimLines",
    });
}

}  // namespace
