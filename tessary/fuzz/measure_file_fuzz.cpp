// The measurement summary reader on arbitrary file contents, through a
// scratch file: the rows stay inside the record, the sensor is one of the two,
// and the IES conversion of whatever was read keeps to its arrays.
#include "tessary_measurement_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tessary_measure_file_fuzz_" + std::to_string(::getpid());
    static auto m = std::make_unique<MeasurementData>();
    static auto ies = std::make_unique<IesFileData>();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::memset(m->startDateTime, 'x', sizeof m->startDateTime);
    m->sensor = 7;
    std::snprintf(m->summaryPath, sizeof m->summaryPath, "%s", path.c_str());
    const int rows = ReadMeasureFile(m.get());
    std::remove(path.c_str());
    if (rows == -1) return 0;
    if (rows < 0 || rows > kSummaryMaxRows || rows != m->macro.count || rows != m->pointsDone) std::abort();
    if (m->sensor != 0 && m->sensor != 1) std::abort();
    if (!std::memchr(m->startDateTime, '\0', sizeof m->startDateTime)) std::abort();

    std::vector<float> candela(rows > 0 ? rows : 1);
    std::memset(ies.get(), 0, sizeof *ies);
    ies->candela = candela.data();
    const int converted = TessaryMeasureFileToIESformat(m.get(), ies.get());
    if (converted == 1 && (ies->horizontalCount < 1 || ies->horizontalCount > IES_MAX_HORIZONTAL ||
                           ies->verticalCount < 1 || ies->verticalCount > IES_MAX_VERTICAL))
        std::abort();
    if (converted != 0 && converted != 1) std::abort();
    return 0;
}
