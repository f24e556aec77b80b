// The shared library exports the sensor interface by name, and nothing of its insides.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Opens the library named by the SENSOR_SO environment variable with RTLD_NOW, so every undefined
// symbol must resolve at load time, and with RTLD_LOCAL, so its symbols stay out of the global
// scope and dlsym finds them only through this handle.
TEST(SensorExports, FlatFunctionsByName) {
    const char* path = std::getenv("SENSOR_SO");
    // An unset variable stops the test here, because dlopen with a null path would return the
    // handle of the running program rather than of the library.
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // dlerror carries the loader's reason when the open fails.
    ASSERT_NE(lib, nullptr) << dlerror();
    // Each flat name must resolve to a symbol, and streaming the name into the failure message
    // shows which export is absent.
    for (const char* name :
         {"KvDACQDLLversion", "KvDACQstartDLL", "KvDACQstopDLL", "KvDACQInitSettings", "KvDACQOpenComm",
          "KvDACQOpenCommDefault", "KvDACQCloseComm", "KvDACQSetWarnings", "KvDACQSetErrors", "KvDACQGetErrorCode",
          "KvDACQGetInternalSettings", "KvDACQGetHardwareSettings", "KvDACQHardwareSettingsVB",
          "KvDACQSetIntegrationTime", "KvDACQSetIntegrationTimeExtended", "KvDACQSetIntegrationTimeExtendedMaximum",
          "KvDACQGetIntegrationTime", "KvDACQSetAverages", "KvDACQSetWorkMode", "KvDACQSetTriggerMode",
          "KvDACQGetArrayActiveLength", "KvDACQSetArrayActiveLength", "KvDACQSetPCTimeout", "KvDACQSetDeviceID",
          "KvDACQSetDllId", "KvDACQSetActiveUnit", "KvDACQGetActiveUnit", "KvDACQOnLine",
          "KvDACQGetWavelengthPolyCoefficients", "KvDACQSetWavelengthPolynomials", "DelayMilliSeconds",
          "_GetSystemTime2", "directtalk", "KvDACQSpectralScan", "KvDACQSpectralScan2", "KvDACQMultiSpectralScan",
          "KvDACQDarkCurrent", "KvDACQBackgroundScan", "KvDACQDarkCurrentCorrectionMode", "KvDACQCompleteScan",
          "KvDACQCompleteScan2", "KvDACQCompleteScan3", "KvDACQCompleteScan4", "KvDACQCompleteScanDRE1",
          "KvDACQCompleteScanKill", "KvDACQGetLastScanData", "GetPexaWLSpectralScan", "KvDACQSimultaneousScans",
          "KvDACQCompleteSimultaneousScan", "KvDACQMultipleUnitScan", "KvDACQShutter", "KvDACQGetShutterPosition",
          "KvDACQShutterTogglePositionFlag", "KvDACQFlagLockShutterOpen", "KvDACQSetDigitalLine1",
          "KvDACQSetDigitalLine2", "KvDACQSetDigitalLine3", "KvDACQGetDigitalOutput1", "KvDACQGetDigitalOutput2",
          "KvDACQGetDigitalOutput3", "KvDACQGetDigitalInputLine1", "KvDACQGetDigitalInputLine2",
          "KvDACQGetDigitalInputLine3", "KvDACQSetHardwareFlash2", "KvDACQSetHardwareFlashPolarityPositive",
          "KvDACQSetExternalTriggerTimeout", "KvDACQSetupExternalTriggerIn", "KvDACQGetExternalTriggerInData",
          "KvDACQGetStoredTimeStamp"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // _ZN6sensor5StateEv is the Itanium C++ ABI mangled form of sensor::State(), so a null lookup
    // shows the module's internal state accessor stays hidden.
    EXPECT_EQ(dlsym(lib, "_ZN6sensor5StateEv"), nullptr);
    dlclose(lib);
}

}  // namespace
