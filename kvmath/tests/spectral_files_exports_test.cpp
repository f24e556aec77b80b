/*
 * Checks that each listed spectral-file function and CKvFile member is exported from the kvmath
 * library, and that the one listed internal reader symbol is not.
 */
#include "exports.h"

namespace {

TEST(KvMathExports, SpectralFiles) {
    ExpectKvMathExports({"WriteSpectralFile2", "ReadSpectralFile2", "ReadSpectralFileVersion", "KvReadSpectralFile",
                         "_ZN7CKvFile4LoadEPKc", "_ZN7CKvFile4InitEv", "_ZN7CKvFileC1Ev", "_ZN7CKvFileaSERKS_", "WriteSpectralFile", "ReadSpectralFile", "ReadSimpleSpectralFileIn",
                         "WriteSpectralFile3", "WriteSpectralFile2X", "WriteDASBin",
                         "FileConvertSpectralVersion1toVersion2", "FileConvertSpectralVersion2toVersion1",
                         "KvCalcLimits", "ReadBinarySpectralFile", "ReadSpectralFile3", "WriteDataArrayToFile", "KvInitializeFeathraData",
                         "KvInitializeFeathraDataZentrelOnly", "KvReadFeathraDataFile", "KvSaveFeathraDataFile",
                         "ConvertFeathraToSpectralFormat", "ConvertSpectralFormatToFeathra",
                         "WriteSpectralFileInLegacyFeathra2x", "FeathraDiffuseCorrection"});
    // ExpectKvMathHidden asserts that this symbol is absent from the library's exports.
    ExpectKvMathHidden({"_ZN6kvmath18ReadStoredSpectrumEPKcP12SpectralFileP16SpectralFileInfo"});
}

}  // namespace
