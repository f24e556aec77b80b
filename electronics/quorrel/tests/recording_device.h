/*
 * Each override sends its call through Log. Log turns the call's name and arguments into one line
 * of text, appends it to calls and then picks the answer. A refusal keyed by that exact text wins
 * first, then one keyed by the bare name, then refuseAll, and otherwise the answer is true.
 * Getters that hand back values write them through Out before logging, so an out-parameter is
 * filled even when the call is then refused. Calls that return a pointer or a number turn Log's
 * answer into a non-null pointer or nullptr, or into 3 or 0. IsRecordMapped neither logs nor can
 * be refused.
 */
#pragma once
// A device that logs every operation the core calls, with its arguments, and
// answers as the test says: true unless the call (by its full text or its name)
// is refused, in which case its error record gets the refusal. Out-parameters
// receive fixed values.
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "test_devices.h"

class RecordingDevice : public DummyTransport {
  public:
    // Level, code and info handed to SetError when a call is refused; the same triple serves a
    // keyed refusal and refuseAllWith.
    struct Refusal {
        int32_t level;
        int32_t code;
        int32_t info;
    };

    RecordingDevice() { MarkOpen(true, true); }

    // Each logged call in order, as "name arg arg ...": SetParameterInt(5, 3, 0) is stored as
    // "SetParameterInt 5 3 0" and GetParameterInt(7, &x, 1) as "GetParameterInt 7 * 1". Nothing
    // here clears it, so a case compares the whole history or clears it itself.
    std::vector<std::string> calls;
    // A key is either a full call text, which refuses only that exact call, or a bare name, which
    // refuses the call with any arguments; for a given call the full-text key is looked up first.
    std::map<std::string, Refusal> refusals;
    // Refuses, with refuseAllWith, every logged call that has no entry in refusals.
    bool refuseAll = false;
    Refusal refuseAllWith{quorrel::kLevelDevice, 303, 77};
    // What GetShutterOutput reports.
    bool shutterOnDigitalOutput = false;
    // Copied into GetShutterOutput's output argument, while shutterOnDigitalOutput goes into its
    // digital argument as 1 or 0.
    int shutterOutput = 0;
    // IsRecordMapped answers true only for a pointer equal to this one; left at nullptr, it
    // answers true for a null record.
    QuorrelRawData* mappedRecord = nullptr;

    bool SetParameterDouble(int id, double v) override { return Log("SetParameterDouble", id, v); }
    bool SetParameterInt(int id, int v, int r) override { return Log("SetParameterInt", id, v, r); }
    bool SetParameterFlag(int id, int v, int r) override { return Log("SetParameterFlag", id, v, r); }
    bool WriteParameters(bool flag) override { return Log("WriteParameters", flag); }
    bool GetParameterDouble(int id, double* out, int r) override {
        // The comma operator runs Out first, so the caller's double holds 12.5 whether or not Log
        // then refuses; GetParameterInt writes 42 and GetParameterFlag 1 the same way.
        return Out(out, 12.5), Log("GetParameterDouble", id, out, r);
    }
    bool GetParameterInt(int id, int* out, int r) override { return Out(out, 42), Log("GetParameterInt", id, out, r); }
    bool GetParameterFlag(int id, uint8_t* out, int r) override {
        return Out(out, 1), Log("GetParameterFlag", id, out, r);
    }
    // The out-parameters of this and most getters below are only logged as "*" or "null" and never
    // written.
    bool ParaGetIntegrationTimeLimits(double* a, double* b) override {
        return Log("ParaGetIntegrationTimeLimits", a, b);
    }
    bool GetAverageNumberLimit(int mode, int* out) override { return Log("GetAverageNumberLimit", mode, out); }
    bool ParaSetROISettings(const void* roi) override { return Log("ParaSetROISettings", roi); }
    bool IsWorkModeSupported(int mode, int option) override { return Log("IsWorkModeSupported", mode, option); }
    bool SetInterfaceActive(int active) override { return Log("SetInterfaceActive", active); }
    bool EnableWarnings(int mask) override { return Log("EnableWarnings", mask); }
    bool IsWarningSupported(int bit) override { return Log("IsWarningSupported", bit); }
    bool GetSupportedWarnings(int16_t* out) override { return Log("GetSupportedWarnings", out); }
    bool GetEnabledWarnings(int16_t* out) override { return Log("GetEnabledWarnings", out); }
    bool ParaSetInputSource(int s) override { return Log("ParaSetInputSource", s); }
    bool ParaSetInputLatchMode(int i, int m) override { return Log("ParaSetInputLatchMode", i, m); }
    bool ParaSetKrestaTriggerPositions(int a, int b, int c) override {
        return Log("ParaSetKrestaTriggerPositions", a, b, c);
    }
    bool ParaGetKrestaUnitStatus(void* out) override { return Log("ParaGetKrestaUnitStatus", out); }
    bool ParaSetDZABinningMode(int id, int m) override { return Log("ParaSetDZABinningMode", id, m); }
    bool ParaSetDZACoolingEnable(int id, int on) override { return Log("ParaSetDZACoolingEnable", id, on); }
    bool ParaSet_CallBack_Acq_Status(QuorrelAcqStatusCallback cb, int v) override {
        // The callback is cast to a void pointer so Text treats it as a pointer and logs "*" or
        // "null" rather than trying to print it.
        return Log("ParaSet_CallBack_Acq_Status", reinterpret_cast<void*>(cb), v);
    }
    bool ParaLock(int v) override { return Log("ParaLock", v); }
    bool ParaUnlock(int v) override { return Log("ParaUnlock", v); }
    bool ParaSetSpecBuffer(int n) override { return Log("ParaSetSpecBuffer", n); }
    bool ParaSetTriggerDelay(unsigned d) override { return Log("ParaSetTriggerDelay", d); }
    bool ParaSetDarkCurrCorrModeOverFirstPixel(bool on, int a, int b) override {
        return Log("ParaSetDarkCurrCorrModeOverFirstPixel", on, a, b);
    }
    bool ScanI2CComponents() override { return Log("ScanI2CComponents"); }
    bool DeleteI2CComponents() override { return Log("DeleteI2CComponents"); }
    bool LS_Initialize(int i, int v, int* out) override { return Log("LS_Initialize", i, v, out); }
    bool LS_OpenShutter(int i, int t) override { return Log("LS_OpenShutter", i, t); }
    bool LS_CloseShutter(int i, int t) override { return Log("LS_CloseShutter", i, t); }
    bool LS_PowerON(int i, int l, int t) override { return Log("LS_PowerON", i, l, t); }
    bool LS_PowerOFF(int i, int l, int t) override { return Log("LS_PowerOFF", i, l, t); }
    bool ParaSetShutterPolarity(int p) override { return Log("ParaSetShutterPolarity", p); }
    bool ParaSetShutterDelay(int ms) override { return Log("ParaSetShutterDelay", ms); }
    bool ParaSetShutterControlMode(int m) override { return Log("ParaSetShutterControlMode", m); }
    bool IOSetDigOutput(int o, bool l) override { return Log("IOSetDigOutput", o, l); }
    bool IOSetDigOutputs(int l, int m) override { return Log("IOSetDigOutputs", l, m); }
    bool IOGetDigInput(int i, uint8_t* out) override { return Log("IOGetDigInput", i, out); }
    bool IOGetDigInputs(int* out, int v) override { return Log("IOGetDigInputs", out, v); }
    // The mask is written before logging: all eight bits for inputs here, the low three (0x07) for
    // outputs below.
    bool IsDigInputAvailable(uint8_t* m) override { return Out(m, 0xFF), Log("IsDigInputAvailable", m); }
    bool IsDigOutputAvailable(uint8_t* m) override { return Out(m, 0x07), Log("IsDigOutputAvailable", m); }
    // Only digital and output receive the case's values; flash and light are never written.
    bool GetShutterOutput(uint8_t* digital, int* output, uint8_t* flash, uint8_t* light) override {
        Out(digital, shutterOnDigitalOutput ? 1 : 0);
        Out(output, shutterOutput);
        return Log("GetShutterOutput", digital, output, flash, light);
    }
    bool I2C_Read(int a, int m, int o, int l, uint8_t* out) override { return Log("I2C_Read", a, m, o, l, out); }
    bool I2C_Write(int a, int m, int o, int l, const uint8_t* d) override { return Log("I2C_Write", a, m, o, l, d); }
    bool I2C_Probe(int a) override { return Log("I2C_Probe", a); }
    bool I2C_SHT21_GetTH(float* t, float* h, int v) override { return Log("I2C_SHT21_GetTH", t, h, v); }
    bool I2C_GetTemperature(QuorrelI2CTemperatures* r, int i, int v) override {
        return Log("I2C_GetTemperature", r, i, v);
    }
    bool ReadDeviceIdBlock(uint8_t* b, int l, int r) override { return Log("ReadDeviceIdBlock", b, l, r); }
    bool WriteDeviceIdBlock(const uint8_t* b, int l, int r) override { return Log("WriteDeviceIdBlock", b, l, r); }
    bool GetSerialNumber(int b, int* out) override { return Log("GetSerialNumber", b, out); }
    bool ParaGetPLDVersion(int v, int* out) override { return Log("ParaGetPLDVersion", v, out); }
    bool ParaGetModelNo(int v, int* out) override { return Log("ParaGetModelNo", v, out); }
    bool ReadConfiguration(QuorrelConfiguration* c, bool a, bool b) override {
        return Log("ReadConfiguration", c, a, b);
    }
    bool GetConfigurationFlags(int* out) override { return Log("GetConfigurationFlags", out); }
    bool GetConfigurationImage(int k, bool r, uint8_t* out) override { return Log("GetConfigurationImage", k, r, out); }
    bool HWConfig_ChangeSensorParamsTemp(int a, int l, const uint8_t* d) override {
        return Log("HWConfig_ChangeSensorParamsTemp", a, l, d);
    }
    CDZAController* HWConfig_ParaGetHWConfigurationEx2() override {
        // On success the device's own address comes back as the controller pointer, so the caller
        // sees a non-null result; a refusal gives nullptr.
        return Log("HWConfig_ParaGetHWConfigurationEx2") ? reinterpret_cast<CDZAController*>(this) : nullptr;
    }
    // 3 when Log answers true, 0 when it answers false.
    int HWConfig_GetSensorTechnology() override { return Log("HWConfig_GetSensorTechnology") ? 3 : 0; }
    bool HWConfig_ChangeMUXParams(int a, int b, int c) override { return Log("HWConfig_ChangeMUXParams", a, b, c); }
    bool HWConfig_GetMUXParams(int* a, int* b, int* c) override { return Log("HWConfig_GetMUXParams", a, b, c); }
    bool HWConfig_SetRevisionPixel(int o, int p) override { return Log("HWConfig_SetRevisionPixel", o, p); }
    bool HWConfig_EnableRevisionPixel(int f, bool on) override { return Log("HWConfig_EnableRevisionPixel", f, on); }
    bool HasRevisionPixels(int s) override { return Log("HasRevisionPixels", s); }
    bool IsRevisionPixelEnabled() override { return Log("IsRevisionPixelEnabled"); }
    // "pixel 1" is written before logging, so out holds it even when the call is refused and
    // nullptr comes back.
    std::string* GetRevisionPixelText(std::string* out) override {
        *out = "pixel 1";
        return Log("GetRevisionPixelText", out) ? out : nullptr;
    }
    bool GetHardwareInfo(uint16_t* w) override { return Log("GetHardwareInfo", w); }
    bool HasUnsignedCounts() override { return Log("HasUnsignedCounts"); }
    bool DetermineMaxIntensity(int l, int h, int* a, int* b, int* c) override {
        return Log("DetermineMaxIntensity", l, h, a, b, c);
    }
    bool ParaSetMapping(int c, QuorrelRawData* r) override { return Log("ParaSetMapping", c, r); }
    bool LS_GetShutterPosition(int i, int* out) override { return Log("LS_GetShutterPosition", i, out); }
    bool LS_GetStatus(int i, int* out) override { return Log("LS_GetStatus", i, out); }
    bool LS_GetActualTemperature(int i, int* out) override { return Log("LS_GetActualTemperature", i, out); }
    bool LS_GetRemoteStatus(int i, int* out) override { return Log("LS_GetRemoteStatus", i, out); }
    bool LS_ReadFlashRate(int i, int* out) override { return Log("LS_ReadFlashRate", i, out); }
    bool LS_SavePowerStatus(int i) override { return Log("LS_SavePowerStatus", i); }
    bool LS_SetTemperatureAlarm(int i, int h, int l) override { return Log("LS_SetTemperatureAlarm", i, h, l); }
    bool LS_GetTemperatureAlarm(int i, int* h, int* l) override { return Log("LS_GetTemperatureAlarm", i, h, l); }
    bool LS_GetModuleInfo(int i, uint8_t* a, uint8_t* b, uint8_t* c) override {
        return Log("LS_GetModuleInfo", i, a, b, c);
    }
    bool LS_SetFlashCounter(int i, int n) override { return Log("LS_SetFlashCounter", i, n); }
    bool LS_GetSTRProperty(int i, int p, int l, char* out) override { return Log("LS_GetSTRProperty", i, p, l, out); }
    bool LS_GetDBLProperty(int i, int p, double* out) override { return Log("LS_GetDBLProperty", i, p, out); }
    bool LS_SetDBLProperty(int i, int p, double v) override { return Log("LS_SetDBLProperty", i, p, v); }
    bool LS_GetLNGProperty(int i, int p, int* out) override { return Log("LS_GetLNGProperty", i, p, out); }
    bool LS_SetLNGProperty(int i, int p, int v) override { return Log("LS_SetLNGProperty", i, p, v); }
    // Fixed texts when Log answers true, nullptr otherwise; the same holds for the lamp and model
    // variant texts.
    const char* LS_GetTypeText(int i) override { return Log("LS_GetTypeText", i) ? "type" : nullptr; }
    const char* LS_GetLampText(int i) override { return Log("LS_GetLampText", i) ? "lamp" : nullptr; }
    const char* LS_GetModelVariantText(int i) override { return Log("LS_GetModelVariantText", i) ? "model" : nullptr; }
    bool LS_CheckIndex(int i) override { return Log("LS_CheckIndex", i); }
    // The file name is a pointer to Text, so the log shows only "*" or "null", never the name
    // itself.
    bool SetLinearization(QuorrelRawData* r, bool on, const char* file) override {
        return Log("SetLinearization", r, on, file);
    }
    // A plain comparison with no logging, so neither calls nor any refusal ever sees this call.
    bool IsRecordMapped(QuorrelRawData* r) override { return r == mappedRecord; }

  protected:
    template <typename T, typename V>
    static void Out(T* out, V value) {
        // A null out-parameter is left alone; the cast fits the value to the target type, as 0xFF
        // into a uint8_t or 42 into an int.
        if (out) *out = static_cast<T>(value);
    }
    template <typename T>
    static std::string Text(const T& value) {
        if constexpr (std::is_pointer_v<T>) {
            // Pointers appear only as "*" or "null", so the log text does not depend on addresses
            // and a case can write the expected line.
            return value ? "*" : "null";
        } else if constexpr (std::is_floating_point_v<T>) {
            // %g writes 12.5 as "12.5" and 0.25 as "0.25", without the six fixed decimals
            // std::to_string would give ("12.500000").
            char text[32];
            std::snprintf(text, sizeof text, "%g", value);
            return text;
        } else {
            // Integers and bools land here; a bool is promoted to int and becomes "1" or "0".
            return std::to_string(value);
        }
    }
    template <typename... Args>
    bool Log(const char* name, const Args&... args) {
        std::string call = name;
        ((call.append(1, ' ').append(Text(args))), ...);
        calls.push_back(call);
        auto refusal = refusals.find(call);
        // The name alone is tried only when the exact text has no entry, so a full-text refusal
        // can give one call other values than a name-wide refusal.
        if (refusal == refusals.end()) refusal = refusals.find(name);
        if (refusal != refusals.end())
            return SetError(refusal->second.level, refusal->second.code, refusal->second.info);
        // refuseAll is checked after the map, so a keyed refusal keeps its own level, code and
        // info even while everything is refused.
        if (refuseAll) return SetError(refuseAllWith.level, refuseAllWith.code, refuseAllWith.info);
        return true;
    }
};
