// Operations of the common device logic whose bodies come with later work.
#include "norvik_device.h"

bool CNorvikDevice::InitializeOperationElectronics(int) { return NotAvailable(); }
bool CNorvikDevice::IsWarningEnabled(int) { return NotAvailable(); }
bool CNorvikDevice::GetSupportedWarnings(int16_t*) { return NotAvailable(); }
bool CNorvikDevice::GetEnabledWarnings(int16_t*) { return NotAvailable(); }
CDZAController* CNorvikDevice::HWConfig_ParaGetHWConfigurationEx2() {
    NotAvailable();
    return nullptr;
}
bool CNorvikDevice::ApplyIntegrationTime(double*, int) { return NotAvailable(); }
bool CNorvikDevice::StartAcquisition(int) { return NotAvailable(); }
bool CNorvikDevice::SetAverageNumber(int*) { return NotAvailable(); }
bool CNorvikDevice::SelectMuxChannel(int) { return NotAvailable(); }
bool CNorvikDevice::ParaGetIntegrationTimeLimits(double*, double*) { return NotAvailable(); }
bool CNorvikDevice::GetAverageNumberLimit(int, int*) { return NotAvailable(); }
bool CNorvikDevice::DetermineMaxIntensity(int, int, int*, int*, int*) { return NotAvailable(); }
bool CNorvikDevice::IsBurstModeSupported(int) { return NotAvailable(); }
bool CNorvikDevice::SetUlvarDriver(bool) { return NotAvailable(); }
bool CNorvikDevice::ParaSetDZACoolingEnable(int, int) { return NotAvailable(); }
bool CNorvikDevice::ParaSetDZABinningMode(int, int) { return NotAvailable(); }
bool CNorvikDevice::SetDZAErrorInfo(int) { return NotAvailable(); }
bool CNorvikDevice::HasUnsignedCounts() { return NotAvailable(); }
int CNorvikDevice::GetUlvarControlMode() {
    NotAvailable();
    return 0;
}
bool CNorvikDevice::SetParameterDouble(int, double) { return NotAvailable(); }
bool CNorvikDevice::SetParameterInt(int, int, int) { return NotAvailable(); }
bool CNorvikDevice::SetParameterFlag(int, int, int) { return NotAvailable(); }
bool CNorvikDevice::GetParameterDouble(int, double*, int) { return NotAvailable(); }
bool CNorvikDevice::GetParameterInt(int, int*, int) { return NotAvailable(); }
bool CNorvikDevice::GetParameterFlag(int, uint8_t*, int) { return NotAvailable(); }
bool CNorvikDevice::SuspendBurstMode() { return NotAvailable(); }
bool CNorvikDevice::ResumeBurstMode() { return NotAvailable(); }
bool CNorvikDevice::FillTimeStamps(int, int) { return NotAvailable(); }
bool CNorvikDevice::IOSetDigOutput(int, bool) { return NotAvailable(); }
bool CNorvikDevice::ParaSetSpecBuffer(int) { return NotAvailable(); }
bool CNorvikDevice::ParaSetShutterControlMode(int) { return NotAvailable(); }
bool CNorvikDevice::ParaSetShutterDelay(int) { return NotAvailable(); }
int CNorvikDevice::ParaGetShutterDelay() {
    NotAvailable();
    return 0;
}
bool CNorvikDevice::ParaSetShutterPolarity(int) { return NotAvailable(); }
bool CNorvikDevice::ParaSetTriggerDelay(unsigned) { return NotAvailable(); }
bool CNorvikDevice::ParaSetDarkCurrCorrModeOverFirstPixel(bool, int, int) { return NotAvailable(); }
bool CNorvikDevice::SetShutter(bool, bool, bool, int) { return NotAvailable(); }
bool CNorvikDevice::GetShutterOutput(uint8_t*, int*, uint8_t*, uint8_t*) { return NotAvailable(); }
bool CNorvikDevice::IsShutterClosedAtRest() { return NotAvailable(); }
bool CNorvikDevice::IsShutterExternal() { return NotAvailable(); }
bool CNorvikDevice::IsShutterDarkOnly() { return NotAvailable(); }
bool CNorvikDevice::IsShutterOutput(int) { return NotAvailable(); }
bool CNorvikDevice::SetLinearization(QuorrelRawData*, bool, const char*) { return NotAvailable(); }
double CNorvikDevice::SimulatePixelValue(int) {
    NotAvailable();
    return 0.0;
}
bool CNorvikDevice::ParaSetMapping(int, QuorrelRawData*) { return NotAvailable(); }
bool CNorvikDevice::RemoveMapping(int, QuorrelRawData*) { return NotAvailable(); }
bool CNorvikDevice::IsRecordMapped(QuorrelRawData*) { return NotAvailable(); }
bool CNorvikDevice::GetScanCounters(int*, int*) { return NotAvailable(); }
bool CNorvikDevice::IsConcurrentAcquisitionAllowed() { return NotAvailable(); }
int CNorvikDevice::HWConfig_GetSensorTechnology() {
    NotAvailable();
    return 0;
}
bool CNorvikDevice::ParaLock(int) { return NotAvailable(); }
bool CNorvikDevice::ParaUnlock(int) { return NotAvailable(); }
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
bool CNorvikDevice::ParaSet_CallBack_Acq_Status(QuorrelAcqStatusCallback, int) { return NotAvailable(); }
bool CNorvikDevice::PrepareTransfer(int) { return NotAvailable(); }
bool CNorvikDevice::RefreshAfterShutter() { return NotAvailable(); }
