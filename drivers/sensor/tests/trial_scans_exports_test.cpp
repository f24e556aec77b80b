// The shared library exports the trial-scan and dynamic-range-extension
// functions by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SensorExports, TrialScanAndDynamicRangeFunctionsByName) {
    // The test needs the library's path in SENSOR_SO.
    const char* path = std::getenv("SENSOR_SO");
    ASSERT_NE(path, nullptr);
    // RTLD_NOW resolves all symbols at load, so a library with unresolved symbols fails here
    // rather than at the first call.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"KvDACQAutoIntegrationTime", "KvDACQAutoIntegrationTime2", "KvDACQAutoIntegrationTime3",
          "KvDACQAutoIntegrationTime4", "KvDACQSaturationCheck", "KvDACQLearnSingleBackground",
          "KvDACQLearnBackground", "KvDACQLearnCleanup", "KvDACQDynamicRangeExtensionScan",
          "KvDACQDRECollectAndProcess", "KvDACQDRECollect", "KvDACQMedianCollect", "KvDACQMedianProcess",
          "KvDACQDynamicRangeExtensionScanFileLog"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The C++-mangled symbol must not be visible to dlsym; only the plain names above are
    // expected.
    EXPECT_EQ(dlsym(lib, "_ZN6sensor17ResetDynamicRangeEv"), nullptr);
    dlclose(lib);
}

}  // namespace
