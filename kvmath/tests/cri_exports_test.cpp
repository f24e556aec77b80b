/*
 * Checks that the five CRI entry points are exported and that CriDaylightCurve stays hidden.
 */
#include "exports.h"

namespace {

TEST(KvMathExports, ColourRendering) {
    ExpectKvMathExports({"CRI_DefaultCalc2X", "CRI_DefaultCalc2", "CRI_Calc", "CRI_DefaultCalc", "GetCRITestColorData"});
    ExpectKvMathHidden({"CriDaylightCurve"});
}

}  // namespace
