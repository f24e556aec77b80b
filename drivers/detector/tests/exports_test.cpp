// The shared library exports the head's functions by name, and nothing of its insides.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(DetrixExports, FlatFunctionsByName) {
    // The library path comes from the environment, so the test fails at once when it is unset
    // rather than loading the wrong file.
    const char* path = std::getenv("DETECTOR_SO");
    ASSERT_NE(path, nullptr);
    // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency fails here
    // with dlerror's text rather than at a later call.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"DetrixInitializeVariables", "DetrixPutOnLine", "DetrixPutOffLine", "DetrixGetOnLine", "DetrixSetDemoMode",
          "DetrixSetDemoModeConstantReading", "DetrixHandshake", "DetrixSetRange", "DetrixGetRange",
          "DetrixSetShutter", "DetrixGetShutter", "DetrixReadADC", "DetrixReadADCStats", "DetrixDarkCurrent",
          "DetrixAccumulateDarkCurrent", "DetrixClearDarkCurrent", "DetrixGetStoredDarkCurrent",
          "DetrixDarkCurrentElapsedTime", "DetrixAutoRange", "DetrixSetMinMaxAllowedRange",
          "DetrixSetAutoRangeThresholdUpper", "DetrixSetAutoRangeThresholdLower", "DetrixGetADCInfo",
          "DetrixGetADCOffset", "DetrixGetGainCorrection", "DetrixStopMeasurement"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The mangled C++ name of the driver's internal module-state accessor must not resolve, so the
    // library's internals stay out of its dynamic symbol table.
    EXPECT_EQ(dlsym(lib, "_ZN6detrix11ModuleStateEv"), nullptr);
    dlclose(lib);
}

}  // namespace
