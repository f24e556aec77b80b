// A merge record from arbitrary bytes: the head, then the fixed fields of the
// slots, then spectrum values spread over the steps. Whatever the counts and
// times say, the merge must stay inside the record and answer a known code.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kvmath/dre_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* rec = new DREScanRecord;
    std::memset(rec, 0, sizeof *rec);
    size_t at = 0;
    auto take = [&](void* to, size_t n) {
        const size_t k = std::min(n, size - at);
        std::memcpy(to, data + at, k);
        at += k;
    };
    take(rec, offsetof(DREScanRecord, step));
    for (int slot = 0; slot < DRE_SLOTS && at < size; ++slot) take(&rec->step[slot], offsetof(DREStep, scale));
    // Spectrum values go round the steps, pixel by pixel, so short inputs reach every step.
    for (int i = 0; at + sizeof(double) <= size && i < DRE_STEP_VALUES * (DRE_SLOTS - 1); ++i)
        take(&rec->step[1 + i % (DRE_SLOTS - 1)].spectrum[i / (DRE_SLOTS - 1)], sizeof(double));

    const int32_t status = rec->status;
    const int r = DREprocess(0, rec);
    const bool known = r == 1 || r == -5 || r == -6 || (r >= -115 && r <= -111) || (r == status && status < 0);
    if (!known) std::abort();
    return 0;
}
