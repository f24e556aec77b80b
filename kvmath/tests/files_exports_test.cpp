// The IES writer and the array- and image-file routines are reachable by name in the built library.
#include "exports.h"

namespace {

TEST(FileWriterExports, FlatRoutinesAndClassMembers) {
    // Plain names and mangled member names must both match the library's symbols exactly. Each
    // overload of ReadBinary and ReadFile is listed on its own, so changing a member's parameter
    // types or its class name changes its symbol and fails this check.
    ExpectKvMathExports({
        "FileRoutines2_GetHeader", "FileRoutines2_ReadBinary", "FileRoutines2_WriteBinary",
        "FileRoutines2_BinaryToText", "ImageStats", "WriteFileIES",
        "_ZN15CFileRoutines2d9GetHeaderEPKcP7tHeader", "_ZN15CFileRoutines2d10ReadBinaryEPKcP7tHeaderPv",
        "_ZN15CFileRoutines2d10ReadBinaryEPKcP7tHeaderPvm", "_ZN15CFileRoutines2d11WriteBinaryEPKcPK7tHeaderPKv",
        "_ZN15CFileRoutines2d12BinaryToTextEPKcS1_c", "_ZN10CimageFile11BytesNeededEPK13typ_imgHeader",
        "_ZN10CimageFile10ReadHeaderEPKcP13typ_imgHeader", "_ZN10CimageFile8ReadFileEPKctPPvP13typ_imgHeader",
        "_ZN10CimageFile8ReadFileEPKctPvP13typ_imgHeader", "_ZN10CimageFile8ReadFileEPKctPvmP13typ_imgHeader",
        "_ZN10CimageFile9WriteFileEPKcPKvPK13typ_imgHeader", "_ZN10CimageFile13WriteTextFileEPKcPKvPK13typ_imgHeader",
    });
}

}  // namespace
