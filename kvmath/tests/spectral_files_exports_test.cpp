#include "exports.h"

namespace {

TEST(KvMathExports, SpectralFiles) {
    ExpectKvMathExports({"WriteSpectralFile2", "ReadSpectralFile2", "ReadSpectralFileVersion", "KvReadSpectralFile",
                         "_ZN7CKvFile4LoadEPKc", "_ZN7CKvFile4InitEv", "_ZN7CKvFileC1Ev", "_ZN7CKvFileaSERKS_"});
}

}  // namespace
