// The class form of the version-2.0 reader on arbitrary bytes.
#include "files/spectral_codec.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKvFile file;
    const int r = kvmath::KvFileAccess::Load(file, std::string_view(reinterpret_cast<const char*>(data), size));
    if (r == 1 && file.GetWavelengthLength() != file.GetDataLength()) std::abort();
    // a failed read may hold a count larger than the lines it kept
    const unsigned probe = file.GetAdditionalInfoCount() < 64 ? file.GetAdditionalInfoCount() + 1 : 64;
    for (unsigned i = 0; i < probe; ++i) file.GetAdditionLineInfo(i);
    file.GetAdditionLineInfo(file.GetAdditionalInfoCount() - 1);
    return 0;
}
