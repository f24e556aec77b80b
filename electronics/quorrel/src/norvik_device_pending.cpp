// Operations of the common device logic whose bodies come with later work.
#include "norvik_device.h"

bool CNorvikDevice::InitializeOperationElectronics(int) { return NotAvailable(); }
CDZAController* CNorvikDevice::HWConfig_ParaGetHWConfigurationEx2() {
    NotAvailable();
    return nullptr;
}
bool CNorvikDevice::SelectMuxChannel(int) { return NotAvailable(); }
bool CNorvikDevice::DetermineMaxIntensity(int, int, int*, int*, int*) { return NotAvailable(); }
bool CNorvikDevice::SetUlvarDriver(bool) { return NotAvailable(); }
bool CNorvikDevice::ParaSetDZACoolingEnable(int, int) { return NotAvailable(); }
bool CNorvikDevice::ParaSetDZABinningMode(int, int) { return NotAvailable(); }
bool CNorvikDevice::SetDZAErrorInfo(int) { return NotAvailable(); }
int CNorvikDevice::GetUlvarControlMode() {
    NotAvailable();
    return 0;
}
bool CNorvikDevice::IOSetDigOutput(int, bool) { return NotAvailable(); }
bool CNorvikDevice::ParaSetShutterControlMode(int) { return NotAvailable(); }
bool CNorvikDevice::ParaSetShutterDelay(int) { return NotAvailable(); }
int CNorvikDevice::ParaGetShutterDelay() {
    NotAvailable();
    return 0;
}
bool CNorvikDevice::ParaSetShutterPolarity(int) { return NotAvailable(); }
bool CNorvikDevice::SetShutter(bool, bool, bool, int) { return NotAvailable(); }
bool CNorvikDevice::GetShutterOutput(uint8_t*, int*, uint8_t*, uint8_t*) { return NotAvailable(); }
bool CNorvikDevice::IsShutterClosedAtRest() { return NotAvailable(); }
bool CNorvikDevice::IsShutterExternal() { return NotAvailable(); }
bool CNorvikDevice::IsShutterDarkOnly() { return NotAvailable(); }
bool CNorvikDevice::IsShutterOutput(int) { return NotAvailable(); }
double CNorvikDevice::SimulatePixelValue(int) {
    NotAvailable();
    return 0.0;
}
bool CNorvikDevice::ScanI2CComponents() { return NotAvailable(); }
bool CNorvikDevice::DeleteI2CComponents() { return NotAvailable(); }
bool CNorvikDevice::LS_Initialize(int, int, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_CheckIndex(int) { return NotAvailable(); }
bool CNorvikDevice::LS_IsInitialized(int) { return NotAvailable(); }
bool CNorvikDevice::LS_OpenShutter(int, int) { return NotAvailable(); }
bool CNorvikDevice::LS_CloseShutter(int, int) { return NotAvailable(); }
bool CNorvikDevice::LS_PowerON(int, int, int) { return NotAvailable(); }
bool CNorvikDevice::LS_PowerOFF(int, int, int) { return NotAvailable(); }
bool CNorvikDevice::LS_GetShutterPosition(int, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_GetStatus(int, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_GetActualTemperature(int, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_SetTemperatureAlarm(int, int, int) { return NotAvailable(); }
bool CNorvikDevice::LS_GetTemperatureAlarm(int, int*, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_GetRemoteStatus(int, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_SavePowerStatus(int) { return NotAvailable(); }
bool CNorvikDevice::LS_GetModuleInfo(int, uint8_t*, uint8_t*, uint8_t*) { return NotAvailable(); }
bool CNorvikDevice::LS_ReadFlashRate(int, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_SetFlashCounter(int, int) { return NotAvailable(); }
bool CNorvikDevice::LS_CheckResult(int) { return NotAvailable(); }
const char* CNorvikDevice::LS_GetTypeText(int) {
    NotAvailable();
    return nullptr;
}
const char* CNorvikDevice::LS_GetLampText(int) {
    NotAvailable();
    return nullptr;
}
const char* CNorvikDevice::LS_GetModelVariantText(int) {
    NotAvailable();
    return nullptr;
}
int CNorvikDevice::LS_GetCount() {
    NotAvailable();
    return 0;
}
bool CNorvikDevice::LS_GetSTRProperty(int, int, int, char*) { return NotAvailable(); }
bool CNorvikDevice::LS_GetDBLProperty(int, int, double*) { return NotAvailable(); }
bool CNorvikDevice::LS_SetDBLProperty(int, int, double) { return NotAvailable(); }
bool CNorvikDevice::LS_GetLNGProperty(int, int, int*) { return NotAvailable(); }
bool CNorvikDevice::LS_SetLNGProperty(int, int, int) { return NotAvailable(); }
bool CNorvikDevice::RefreshAfterShutter() { return NotAvailable(); }
