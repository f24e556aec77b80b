// The exports that do no work. Three of them record a name that is not their
// own, as the library always has.
#include "export_frame.h"
#include "quorrel/quorrel_stubs.h"

using quorrel::FailStub;

extern "C" {

// Every stub hands FailStub a name and an interface id and ignores its unnamed arguments. The
// result is whatever FailStub returns.
int32_t Quorrel_ParaSetFEE_SensorType(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
// The name given to FailStub is the literal written here, not this function's own __func__.
int32_t Quorrel_ParaSetACQModeNOInterrupt(int32_t, int32_t interfaceId) {
    return FailStub("Quorrel_ParaSetACQModeNOInterrrupt", interfaceId);
}
// Stubs that take no interface id report id 0.
int32_t Quorrel_ParaSet_Halvo(int32_t, int32_t, int32_t, int32_t) { return FailStub(__func__, 0); }
// The single argument is unnamed and ignored, and the id reported is 0.
int32_t Quorrel_ParaSet_Halvo_RS485StopPeriod(int32_t) { return FailStub(__func__, 0); }
// Only the last argument, the interface id, reaches FailStub.
int32_t Quorrel_GlobalReset_Halvo(int32_t, int32_t interfaceId) { return FailStub(__func__, interfaceId); }
int32_t Quorrel_SetDisplaylevel_Halvo(int32_t, int32_t interfaceId) { return FailStub(__func__, interfaceId); }
// The interface id is the only argument and goes straight to FailStub.
int32_t Quorrel_CloseOperationElectronicsWithoutDeInit(int32_t interfaceId) { return FailStub(__func__, interfaceId); }
// The I2C read and write stubs take four values and use only the last as the interface id.
int32_t Quorrel_I2C_Read_Varnel(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Write_Varnel(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Read_Teskor(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Write_Teskor(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Read_Limbra(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Write_Limbra(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Read_Oskeld(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Write_Oskeld(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Read_Pradun(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Write_Pradun(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
// The long and plain burst stubs share one shape: two ignored values, then the interface id.
int32_t Quorrel_GetSpectraBurstLong(int32_t, int32_t, int32_t interfaceId) { return FailStub(__func__, interfaceId); }
int32_t Quorrel_GetSpectraBurst(int32_t, int32_t, int32_t interfaceId) { return FailStub(__func__, interfaceId); }
int32_t Quorrel_ParaSetHWConfiguration(int32_t, int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
// None of the eight arguments but the last is read.
int32_t Quorrel_HWConfig_GetSensorParams(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                         int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_HWConfig_ChangeSensorParams(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_HWConfig_ChangeSensorParamsX(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t, int32_t, int32_t, int32_t, int32_t interfaceId) {
    // This stub reports under the name of Quorrel_HWConfig_ChangeSensorParams, so its failures
    // carry that name.
    return FailStub("Quorrel_HWConfig_ChangeSensorParams", interfaceId);
}
// No arguments are taken, so the interface id reported is 0.
int32_t Quorrel_GetActualInterfaceID() { return FailStub(__func__, 0); }
// All four arguments are ignored, and id 0 is reported.
int32_t Quorrel_ParaGet_Halvo(int32_t, int32_t, int32_t, int32_t) { return FailStub(__func__, 0); }
int32_t Quorrel_WarningMessages(int32_t, int32_t interfaceId) { return FailStub(__func__, interfaceId); }
// Here the interface id is the first argument, and the three after it are ignored.
int32_t Quorrel_GetMaxInttime4ADC(int32_t interfaceId, int32_t, int32_t, int32_t) {
    return FailStub(__func__, interfaceId);
}
// The interface id again comes first, and the second argument is ignored.
int32_t Quorrel_GetBoardTemperature(int32_t interfaceId, int32_t) { return FailStub(__func__, interfaceId); }
// The single argument is ignored, and id 0 is reported.
int32_t Quorrel_ParaSet_Halvo_TimeoutPC(int32_t) { return FailStub(__func__, 0); }
int32_t Quorrel_ParaSet_Halvo_InttimeFactor(int32_t, int32_t interfaceId) { return FailStub(__func__, interfaceId); }
int32_t Quorrel_HWConfig_GetSensorParamsEx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                           int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_HWConfig_ChangeSensorParamsEx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                              int32_t, int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
// Two ignored values come before the interface id.
int32_t Quorrel_ParaSetHardwareTimer(int32_t, int32_t, int32_t interfaceId) { return FailStub(__func__, interfaceId); }
int32_t Quorrel_ParaSetHWConfigurationEx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Read_Femkol(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Write_Femkol(int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
// Only the tenth argument, the interface id, is used.
int32_t Quorrel_HWConfig_GetSensorParams2(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                          int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
// Of the fifteen arguments, only the last is passed on.
int32_t Quorrel_HWConfig_ChangeSensorParams2(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_HWConfig_ChangeSensorParams2X(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                              int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                              int32_t interfaceId) {
    // This stub also reports under Quorrel_HWConfig_ChangeSensorParams, the same name as
    // ChangeSensorParamsX uses.
    return FailStub("Quorrel_HWConfig_ChangeSensorParams", interfaceId);
}
// The boot EEPROM stubs take five values and pass on only the last as the interface id.
int32_t Quorrel_I2C_Read_Boot_EEPROM(int32_t, int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
int32_t Quorrel_I2C_Write_Boot_EEPROM(int32_t, int32_t, int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
// Only the third argument, the interface id, is passed on.
int32_t Quorrel_HWConfig_ParaSetHWConfigurationEx2(int32_t, int32_t, int32_t interfaceId) {
    return FailStub(__func__, interfaceId);
}
}
