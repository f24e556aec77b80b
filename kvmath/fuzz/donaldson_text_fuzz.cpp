// Donaldson matrix text files from strangers: any bytes load or fail with the
// reader's code, and the counts a load leaves stay within the record.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/memory_file.h"
#include "kvmath/donaldson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file("donaldson");
    static auto matrix = std::make_unique<DonaldsonMatrix>();
    if (!file.Hold(data, size)) return 0;
    *matrix = DonaldsonMatrix{};
    const int rc = Matrix_ReadText(file.path(), matrix.get());
    if (rc < -6 || rc > 1 || rc == 0) std::abort();
    if (rc == 1 && (matrix->excitationCount < 10 || matrix->excitationCount > DONALDSON_EXCITATION_MAX ||
                    matrix->viewingCount < 25 || matrix->viewingCount > DONALDSON_VIEWING_MAX))
        std::abort();
    return 0;
}
