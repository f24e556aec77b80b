#pragma once
// Quorrel's exports this library calls, bound once by ordinal from the table
// Quorrel exports by name. Every call of the library goes through this table.
#include <cstdint>
#include <string>

#include "quorrel/quorrel_i2c.h"
#include "quorrel/quorrel_ordinals.h"
#include "quorrel/quorrel_sensor_params.h"
#include "quorrel/quorrel_types.h"

namespace sensor {

using Handle = QuorrelRawDataHandle;

struct QuorrelEntries {
    int32_t (*OpenOperationElectronicsDevice)(int32_t, int32_t, int32_t);
    int32_t (*InitializeOperationElectronics)(int32_t, int32_t);
    int32_t (*DeInitializeOperationElectronics)(int32_t);
    int32_t (*CloseOperationElectronics)(int32_t);
    int32_t (*ErrorMessages)(int32_t);
    int32_t (*ParaSetSensorWorkMode)(int32_t, int32_t, int32_t);
    int32_t (*ParaSetIntegrationTime)(double*, int32_t);
    int32_t (*ParaSetAverageNumber)(int32_t*, int32_t);
    int32_t (*ParaSetExtTriggTimeout)(int32_t*, int32_t);
    int32_t (*ParaSetDarkCurrentCorrectionMode)(Handle*, int32_t);
    int32_t (*GetSpectra)(int32_t);
    int32_t (*GetDarkCurrent)(int32_t);
    int32_t (*IOSetDigOutput1)(int32_t, int32_t);
    int32_t (*IOSetDigOutput2)(int32_t, int32_t);
    int32_t (*IOSetDigOutput3)(int32_t, int32_t);
    int32_t (*IOGetDigInput1)(int32_t*, int32_t);
    int32_t (*IOGetDigInput2)(int32_t*, int32_t);
    int32_t (*GetErrorCode)(QuorrelErrorRecord*);
    int32_t (*ParaSetMapping)(Handle*, int32_t, int32_t);
    int32_t (*AllocRawData)(Handle*);
    int32_t (*FreeRawData)(Handle*);
    int32_t (*GetStoredRawData)(Handle*, double*);
    int32_t (*GetStoredPixelnumber)(Handle*, double*);
    int32_t (*GetStoredDarkcurrentData)(Handle*, double*);
    int32_t (*DeleteDarkcurrentData)(Handle*);
    int32_t (*ParaGetIntegrationTimeLimits)(double*, double*, int32_t);
    int32_t (*ParaGetIntensityLimits)(int32_t*, int32_t*, int32_t);
    int32_t (*ParaSetInputSource)(int32_t, int32_t);
    int32_t (*IOGetDigInput3)(int32_t*, int32_t);
    int32_t (*ParaSetFlashPolarity)(int32_t, int32_t);
    int32_t (*WarningMessagesEx)(int32_t, int32_t, int32_t);
    int32_t (*GetActualConfigurationEx)(int32_t, void*, int32_t);
    int32_t (*ParaSetIntegrationTime2)(int32_t*, int32_t);
    int32_t (*ParaSetHardwareFlashMode2)(int32_t, int32_t, int32_t);
    int32_t (*ParaSetIntegrationTime3)(int32_t*, int32_t);
    int32_t (*HWConfig_ChangeSensorParamsEx2)(int32_t, QuorrelSensorParamsEx2*, int32_t, int32_t);
    int32_t (*HWConfig_GetSensorParamsEx2)(int32_t, QuorrelSensorParamsEx2*, int32_t, int32_t);
    int32_t (*GetStoredTimeStamp)(Handle*, int32_t, int32_t*, QuorrelTimeStamp*, int32_t*);
    int32_t (*GetSpectraEx)(int32_t, int32_t);
};

// The table the library calls through; a test may replace its entries.
QuorrelEntries& Quorrel();

// Fills `out` from an ordinal table; an ordinal that is absent or has no entry
// is named in the returned message, which is empty when all were bound.
std::string BindQuorrelEntries(const QuorrelOrdinalEntry* table, uint32_t count, QuorrelEntries& out);

// The exit code of a process whose loader cannot resolve a library's imports.
constexpr int kLoadFailureExitCode = 127;

// The table bound from an ordinal table; an ordinal it lacks ends the process
// with the message of BindQuorrelEntries, as a failed load of this library.
QuorrelEntries LoadQuorrelEntries(const QuorrelOrdinalEntry* table, uint32_t count);

// The ordinals bound, in the order of the table's members.
extern const uint32_t kQuorrelOrdinals[39];

}  // namespace sensor
