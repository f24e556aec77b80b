/*
 * Checks the library's ordinal table and its stub exports that only report "not available". kStubs
 * gives each stub's argument count and which argument the last-error record must carry as the
 * interface id. kCallers turns that count into a call through a function pointer with that many
 * 32-bit parameters, and rowOf finds a table row by ordinal. The tests call every stub with
 * several argument sets, hold one message box open to show a second failure still completes, and
 * check the table's order, names and gaps against the shared library named by QUORREL_SO.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "error_box.h"
#include "last_error.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_ordinals.h"
#include "quorrel/quorrel_stubs.h"
#include "box_fixture.h"

using namespace quorrel;

namespace {

// One stub export and what a call to it must leave in the last-error record.
struct StubRow {
    uint32_t ordinal;
    const char* name;
    // Number of 32-bit arguments the export takes; it indexes kCallers, so it must stay below 16.
    int words;
    int idArgument;  // 1-based; 0: the constant 0
    // The function name the record must hold, which can differ from the export's own name: ordinal
    // 86 records the name of ordinal 85.
    const char* recordedName;
};

const StubRow kStubs[] = {
    {11, "Quorrel_ParaSetFEE_SensorType", 4, 4, "Quorrel_ParaSetFEE_SensorType"},
    {15, "Quorrel_ParaSetACQModeNOInterrupt", 2, 2, "Quorrel_ParaSetACQModeNOInterrrupt"},
    {40, "Quorrel_ParaSet_Halvo", 4, 0, "Quorrel_ParaSet_Halvo"},
    {41, "Quorrel_ParaSet_Halvo_RS485StopPeriod", 1, 0, "Quorrel_ParaSet_Halvo_RS485StopPeriod"},
    {42, "Quorrel_GlobalReset_Halvo", 2, 2, "Quorrel_GlobalReset_Halvo"},
    {43, "Quorrel_SetDisplaylevel_Halvo", 2, 2, "Quorrel_SetDisplaylevel_Halvo"},
    {45, "Quorrel_CloseOperationElectronicsWithoutDeInit", 1, 1, "Quorrel_CloseOperationElectronicsWithoutDeInit"},
    {63, "Quorrel_I2C_Read_Varnel", 4, 4, "Quorrel_I2C_Read_Varnel"},
    {64, "Quorrel_I2C_Write_Varnel", 4, 4, "Quorrel_I2C_Write_Varnel"},
    {65, "Quorrel_I2C_Read_Teskor", 4, 4, "Quorrel_I2C_Read_Teskor"},
    {66, "Quorrel_I2C_Write_Teskor", 4, 4, "Quorrel_I2C_Write_Teskor"},
    {67, "Quorrel_I2C_Read_Limbra", 4, 4, "Quorrel_I2C_Read_Limbra"},
    {68, "Quorrel_I2C_Write_Limbra", 4, 4, "Quorrel_I2C_Write_Limbra"},
    {69, "Quorrel_I2C_Read_Oskeld", 4, 4, "Quorrel_I2C_Read_Oskeld"},
    {70, "Quorrel_I2C_Write_Oskeld", 4, 4, "Quorrel_I2C_Write_Oskeld"},
    {71, "Quorrel_I2C_Read_Pradun", 4, 4, "Quorrel_I2C_Read_Pradun"},
    {72, "Quorrel_I2C_Write_Pradun", 4, 4, "Quorrel_I2C_Write_Pradun"},
    {73, "Quorrel_GetSpectraBurstLong", 3, 3, "Quorrel_GetSpectraBurstLong"},
    {74, "Quorrel_GetSpectraBurst", 3, 3, "Quorrel_GetSpectraBurst"},
    {83, "Quorrel_ParaSetHWConfiguration", 5, 5, "Quorrel_ParaSetHWConfiguration"},
    {84, "Quorrel_HWConfig_GetSensorParams", 8, 8, "Quorrel_HWConfig_GetSensorParams"},
    {85, "Quorrel_HWConfig_ChangeSensorParams", 12, 12, "Quorrel_HWConfig_ChangeSensorParams"},
    {86, "Quorrel_HWConfig_ChangeSensorParamsX", 13, 13, "Quorrel_HWConfig_ChangeSensorParams"},
    {88, "Quorrel_GetActualInterfaceID", 0, 0, "Quorrel_GetActualInterfaceID"},
    {89, "Quorrel_ParaGet_Halvo", 4, 0, "Quorrel_ParaGet_Halvo"},
    {93, "Quorrel_WarningMessages", 2, 2, "Quorrel_WarningMessages"},
    {94, "Quorrel_GetMaxInttime4ADC", 4, 1, "Quorrel_GetMaxInttime4ADC"},
    {106, "Quorrel_GetBoardTemperature", 2, 1, "Quorrel_GetBoardTemperature"},
    {117, "Quorrel_ParaSet_Halvo_TimeoutPC", 1, 0, "Quorrel_ParaSet_Halvo_TimeoutPC"},
    {120, "Quorrel_ParaSet_Halvo_InttimeFactor", 2, 2, "Quorrel_ParaSet_Halvo_InttimeFactor"},
    {121, "Quorrel_HWConfig_GetSensorParamsEx", 9, 9, "Quorrel_HWConfig_GetSensorParamsEx"},
    {122, "Quorrel_HWConfig_ChangeSensorParamsEx", 13, 13, "Quorrel_HWConfig_ChangeSensorParamsEx"},
    {126, "Quorrel_ParaSetHardwareTimer", 3, 3, "Quorrel_ParaSetHardwareTimer"},
    {127, "Quorrel_ParaSetHWConfigurationEx", 6, 6, "Quorrel_ParaSetHWConfigurationEx"},
    {128, "Quorrel_I2C_Read_Femkol", 4, 4, "Quorrel_I2C_Read_Femkol"},
    {129, "Quorrel_I2C_Write_Femkol", 4, 4, "Quorrel_I2C_Write_Femkol"},
    {145, "Quorrel_HWConfig_GetSensorParams2", 10, 10, "Quorrel_HWConfig_GetSensorParams2"},
    {146, "Quorrel_HWConfig_ChangeSensorParams2", 15, 15, "Quorrel_HWConfig_ChangeSensorParams2"},
    {147, "Quorrel_HWConfig_ChangeSensorParams2X", 15, 15, "Quorrel_HWConfig_ChangeSensorParams"},
    {151, "Quorrel_I2C_Read_Boot_EEPROM", 5, 5, "Quorrel_I2C_Read_Boot_EEPROM"},
    {152, "Quorrel_I2C_Write_Boot_EEPROM", 5, 5, "Quorrel_I2C_Write_Boot_EEPROM"},
    {156, "Quorrel_HWConfig_ParaSetHWConfigurationEx2", 3, 3, "Quorrel_HWConfig_ParaSetHWConfigurationEx2"},
};

// The exports the sensor interface binds by ordinal alone.
const std::pair<uint32_t, const char*> kBoundByOrdinal[] = {
    {1, "Quorrel_OpenOperationElectronicsDevice"},
    {2, "Quorrel_InitializeOperationElectronics"},
    {3, "Quorrel_DeInitializeOperationElectronics"},
    {4, "Quorrel_CloseOperationElectronics"},
    {5, "Quorrel_ErrorMessages"},
    {6, "Quorrel_ParaSetSensorWorkMode"},
    {7, "Quorrel_ParaSetIntegrationTime"},
    {8, "Quorrel_ParaSetAverageNumber"},
    {10, "Quorrel_ParaSetExtTriggTimeout"},
    {13, "Quorrel_ParaSetDarkCurrentCorrectionMode"},
    {16, "Quorrel_GetSpectra"},
    {17, "Quorrel_GetDarkCurrent"},
    {22, "Quorrel_IOSetDigOutput1"},
    {23, "Quorrel_IOSetDigOutput2"},
    {24, "Quorrel_IOSetDigOutput3"},
    {25, "Quorrel_IOGetDigInput1"},
    {26, "Quorrel_IOGetDigInput2"},
    {27, "Quorrel_GetErrorCode"},
    {30, "Quorrel_ParaSetMapping"},
    {31, "Quorrel_AllocRawData"},
    {32, "Quorrel_FreeRawData"},
    {33, "Quorrel_GetStoredRawData"},
    {34, "Quorrel_GetStoredPixelnumber"},
    {35, "Quorrel_GetStoredDarkcurrentData"},
    {44, "Quorrel_DeleteDarkcurrentData"},
    {75, "Quorrel_ParaGetIntegrationTimeLimits"},
    {76, "Quorrel_ParaGetIntensityLimits"},
    {82, "Quorrel_ParaSetInputSource"},
    {87, "Quorrel_IOGetDigInput3"},
    {107, "Quorrel_ParaSetFlashPolarity"},
    {118, "Quorrel_WarningMessagesEx"},
    {123, "Quorrel_GetActualConfigurationEx"},
    {133, "Quorrel_ParaSetIntegrationTime2"},
    {136, "Quorrel_ParaSetHardwareFlashMode2"},
    {155, "Quorrel_ParaSetIntegrationTime3"},
    {158, "Quorrel_HWConfig_ChangeSensorParamsEx2"},
    {159, "Quorrel_HWConfig_GetSensorParamsEx2"},
    {174, "Quorrel_GetStoredTimeStamp"},
    {177, "Quorrel_GetSpectraEx"},
};

// Calls an entry as a function of N 32-bit words.
using Caller = int32_t (*)(void*, const int32_t*);

// The expression decltype((void)I, int32_t{}) yields int32_t once per index, so Function takes
// sizeof...(I) int32_t parameters. For N = 3 the call is entry(args[0], args[1], args[2]).
template <size_t... I>
int32_t callWith(void* entry, const int32_t* args, std::index_sequence<I...>) {
    using Function = int32_t (*)(decltype((void)I, int32_t{})...);
    return reinterpret_cast<Function>(entry)(args[I]...);
}

// Fixing N as a template argument gives each count its own plain function whose address fits
// Caller.
template <size_t N>
int32_t callWords(void* entry, const int32_t* args) {
    return callWith(entry, args, std::make_index_sequence<N>{});
}

template <size_t... N>
constexpr std::array<Caller, sizeof...(N)> callers(std::index_sequence<N...>) {
    return {callWords<N>...};
}

// kCallers[n] calls with n words, for n from 0 to 15. The widest stubs (ordinals 146 and 147) take
// 15, and every argument set holds 15 values, so args[I] stays in bounds.
constexpr auto kCallers = callers(std::make_index_sequence<16>{});

// Linear scan that returns nullptr when no row carries the ordinal, for example an unassigned one
// such as 19.
const QuorrelOrdinalEntry* rowOf(uint32_t ordinal) {
    for (uint32_t i = 0; i < Quorrel_OrdinalCount; ++i)
        if (Quorrel_OrdinalTable[i].ordinal == ordinal) return &Quorrel_OrdinalTable[i];
    return nullptr;
}

class Stubs : public QuorrelBoxTest {};

TEST_F(Stubs, FailAsNotAvailableWithTheirNameAndIdWhateverTheArguments) {
    win::RecordingMessageSink sink;
    // The {0} set is zero filled to 15 values. The other sets use distinct values per position, so
    // a recorded id can only match if it came from the right argument.
    const int32_t argumentSets[][15] = {
        {0},
        {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
        {101, 202, 303, 404, 505, 606, 707, 808, 909, 1010, 1111, 1212, 1313, 1414, 1515},
        {INT32_MIN, INT32_MAX, 7, 0, 16, 3, 3, 3, 3, 3, 3, 3, 3, 3, INT32_MIN},
    };
    // Expected running total of boxes: exactly one per call across all stubs and sets.
    size_t boxes = 0;
    for (const StubRow& stub : kStubs) {
        const QuorrelOrdinalEntry* row = rowOf(stub.ordinal);
        ASSERT_NE(row, nullptr) << stub.name;
        ASSERT_STREQ(row->name, stub.name);
        void* entry = row->entry;
        ASSERT_NE(entry, nullptr) << stub.name;
        for (const auto& args : argumentSets) {
            // Records an unrelated failure first, so the checks below prove the stub replaced the
            // record rather than leaving an old one.
            RecordFailure("earlier", 9, 1, 2, 3);
            EXPECT_EQ(kCallers[stub.words](entry, args), -1) << stub.name;
            const QuorrelErrorRecord record = CopyLastError();
            EXPECT_STREQ(record.function, stub.recordedName);
            // Ordinal 94 has idArgument 1, so with the second set the id must be args[0] = -1. A
            // row with 0, such as ordinal 40, must record 0 whatever was passed.
            EXPECT_EQ(record.interfaceId, stub.idArgument ? args[stub.idArgument - 1] : 0) << stub.name;
            EXPECT_EQ(record.level, kLevelIgnored);
            EXPECT_EQ(record.code, kCodeNotAvailable);
            EXPECT_EQ(record.info, kInfoNotSupported);
            EXPECT_EQ(sink.Boxes().size(), ++boxes) << stub.name;
        }
    }
}

TEST_F(Stubs, ABoxWaitingForItsAnswerHoldsUpNoOtherFailure) {
    // The first box waits until the test answers it; later ones answer at once.
    class HeldSink : public win::RecordingMessageSink {
      public:
        // held is incremented under the lock, so only the first call waits. The wait releases the
        // lock, which lets later Show calls and the test thread take it.
        int Show(const win::MessageBoxRequest& box) override {
            std::unique_lock<std::mutex> g(lock);
            if (held++ == 0) {
                shown.notify_all();
                answered.wait(g, [this] { return release; });
            }
            return RecordingMessageSink::Show(box);
        }
        std::mutex lock;
        std::condition_variable shown, answered;
        int held = 0;
        bool release = false;
    } sink;

    // This call's box reaches the sink on this thread and stays blocked in the first Show until
    // release is set.
    std::thread first([] { Quorrel_GetSpectraBurst(0, 0, 4); });
    {
        std::unique_lock<std::mutex> g(sink.lock);
        // Waiting for held > 0 guarantees the first box is open before the second failure starts.
        sink.shown.wait(g, [&] { return sink.held > 0; });
    }
    auto second = std::async(std::launch::async, [] {
        // kStubs gives this export idArgument 1, so the record must carry 6. The record is copied
        // on the same thread that failed.
        const int32_t result = Quorrel_GetBoardTemperature(6, 0);
        return std::make_pair(result, CopyLastError());
    });
    // Bounded only so that a deadlock fails the test instead of hanging it.
    const bool done = second.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> g(sink.lock);
        // release is set and the first thread is joined before ASSERT_TRUE(done). An ASSERT
        // failure returns from the test, and destroying a still-joinable std::thread would call
        // std::terminate.
        sink.release = true;
    }
    sink.answered.notify_all();
    first.join();
    ASSERT_TRUE(done);
    const auto [result, record] = second.get();
    EXPECT_EQ(result, -1);
    EXPECT_STREQ(record.function, "Quorrel_GetBoardTemperature");
    EXPECT_EQ(record.interfaceId, 6);
    // One box from the held call and one from the second call.
    EXPECT_EQ(sink.Boxes().size(), 2u);
}

TEST(OrdinalTable, HoldsEveryExportOnceInOrdinalOrder) {
    // 193 rows plus the 8 unassigned ordinals cover 1 through 201, so expected ends at 202 after
    // the loop.
    ASSERT_EQ(Quorrel_OrdinalCount, 193u);
    const std::set<uint32_t> unassigned{19, 20, 21, 46, 47, 48, 52, 78};
    uint32_t expected = 1;
    std::set<std::string> names;
    for (uint32_t i = 0; i < Quorrel_OrdinalCount; ++i) {
        while (unassigned.count(expected)) ++expected;
        const QuorrelOrdinalEntry& row = Quorrel_OrdinalTable[i];
        EXPECT_EQ(row.ordinal, expected++);
        // rfind starting at position 0 can only match at the start, so it returns 0 exactly when
        // the name begins with "Quorrel_".
        EXPECT_EQ(std::string(row.name).rfind("Quorrel_", 0), 0u) << row.name;
        // insert reports false for a name already seen, so a repeated name fails here.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
    }
    EXPECT_EQ(expected, 202u);
    for (const auto& [ordinal, name] : kBoundByOrdinal) {
        const QuorrelOrdinalEntry* row = rowOf(ordinal);
        ASSERT_NE(row, nullptr) << ordinal;
        EXPECT_STREQ(row->name, name);
    }
}

TEST(OrdinalTable, EveryEntryIsTheSharedLibrarysExportOfItsName) {
    const char* path = std::getenv("QUORREL_SO");
    ASSERT_NE(path, nullptr);
    // RTLD_NOW resolves every symbol at load time, so an unresolved reference fails here instead
    // of at a later call.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // The table and count are read from the loaded library itself, not from the copies linked into
    // this test.
    const auto* table = static_cast<const QuorrelOrdinalEntry*>(dlsym(lib, "Quorrel_OrdinalTable"));
    const auto* count = static_cast<const uint32_t*>(dlsym(lib, "Quorrel_OrdinalCount"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(*count, 193u);
    std::set<std::string> stubs;
    for (const StubRow& stub : kStubs) stubs.insert(stub.name);
    for (uint32_t i = 0; i < *count; ++i) {
        // Stub rows must have an entry. Other rows may be null, as long as dlsym also finds
        // nothing for that name.
        if (stubs.count(table[i].name)) {
            EXPECT_NE(table[i].entry, nullptr) << table[i].name;
        }
        // A row without an entry is an export the library does not have yet.
        EXPECT_EQ(table[i].entry, dlsym(lib, table[i].name)) << table[i].name;
    }
    dlclose(lib);
}

}  // namespace
