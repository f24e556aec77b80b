/*
 * Checks that each listed stray-light function is exported from kvmath.
 */
#include "exports.h"

namespace {

TEST(KvMathExports, StrayLight) {
    ExpectKvMathExports({"StrayLightInitializeMatrix", "StrayLightDeleteMatrix", "StrayLightCopyMatrix",
                         "StrayLightEditMatrix", "StrayLightGenerateCMatrix", "StrayLightSaveLSFFile",
                         "StrayLightReadLSFFile", "StrayLightSaveSDFMatrixFile", "StrayLightReadSDFMatrixFile",
                         "StrayLightReadCmatrixFile", "StrayLightWriteCmatrixFile", "StrayLightCSVfileToBinary",
                         "StrayLightBinaryfileToCSV", "StrayLightSingleLine", "StrayLightFilter",
                         "StrayLightSmoothColumns", "StrayLightFillInBlankColumns",
                         "StrayLightAverageAdjacentColumns", "StrayLightBlueBlend", "StrayLightGenerateSyntheticLSF",
                         "LSFsmoothConvolution", "StrayLightGenerateSDF", "GenerateSDFMatrix"});
}

}  // namespace

namespace {

// The two text-command entry points are checked as a separate export list.
TEST(KvMathExports, TextCommands) { ExpectKvMathExports({"KvMathCmd", "SLinterpolate2"}); }

}  // namespace
