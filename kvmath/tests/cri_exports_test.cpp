#include "exports.h"

namespace {

TEST(KvMathExports, ColourRendering) {
    ExpectKvMathExports({"CRI_DefaultCalc2X", "CRI_DefaultCalc2", "GetCRITestColorData"});
    ExpectKvMathHidden({"CriDaylightCurve"});
}

}  // namespace
