// Light-source module commands: the index is checked here, the commands past
// the check come with the module protocols and answer n/a until then.
#include "norvik_device.h"

// LS_CheckIndex runs first, and && stops there on a bad index, so its own error is kept. A valid
// index reaches NotAvailable, which records n/a. Either way the result is false.
bool CNorvikDevice::LS_Initialize(int index, int, int*) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_OpenShutter(int index, int) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_CloseShutter(int index, int) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_PowerON(int index, int, int) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_PowerOFF(int index, int, int) { return LS_CheckIndex(index) && NotAvailable(); }
// The outputs of the queries are never written, so callers must not read them after this false.
bool CNorvikDevice::LS_GetShutterPosition(int index, int*) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_GetStatus(int index, int*) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_GetActualTemperature(int index, int*) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_SetTemperatureAlarm(int index, int, int) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_GetTemperatureAlarm(int index, int*, int*) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_GetRemoteStatus(int index, int*) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_SavePowerStatus(int index) { return LS_CheckIndex(index) && NotAvailable(); }
// The three info bytes stay untouched, as with every pointer argument here.
bool CNorvikDevice::LS_GetModuleInfo(int index, uint8_t*, uint8_t*, uint8_t*) {
    return LS_CheckIndex(index) && NotAvailable();
}
bool CNorvikDevice::LS_ReadFlashRate(int index, int*) { return LS_CheckIndex(index) && NotAvailable(); }
// The count is ignored, and nothing reaches the module.
bool CNorvikDevice::LS_SetFlashCounter(int index, int) { return LS_CheckIndex(index) && NotAvailable(); }
// The text getters always return nullptr. The n/a error is recorded only when the index passes the
// check; a bad index leaves LS_CheckIndex's error.
const char* CNorvikDevice::LS_GetTypeText(int index) {
    if (LS_CheckIndex(index)) NotAvailable();
    return nullptr;
}
const char* CNorvikDevice::LS_GetLampText(int index) {
    if (LS_CheckIndex(index)) NotAvailable();
    return nullptr;
}
const char* CNorvikDevice::LS_GetModelVariantText(int index) {
    if (LS_CheckIndex(index)) NotAvailable();
    return nullptr;
}
// The length and buffer are ignored, so the buffer is not terminated or cleared.
bool CNorvikDevice::LS_GetSTRProperty(int index, int, int, char*) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_GetDBLProperty(int index, int, double*) { return LS_CheckIndex(index) && NotAvailable(); }
// Setters change no stored value, because the ids and values are dropped.
bool CNorvikDevice::LS_SetDBLProperty(int index, int, double) { return LS_CheckIndex(index) && NotAvailable(); }
bool CNorvikDevice::LS_GetLNGProperty(int index, int, int*) { return LS_CheckIndex(index) && NotAvailable(); }
// Same pattern as the others: index check, then n/a and false.
bool CNorvikDevice::LS_SetLNGProperty(int index, int, int) { return LS_CheckIndex(index) && NotAvailable(); }
