// The shared library exports the monochromator.s functions by name, and nothing of its insides.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Loads the shared library and looks up each flat entry point by its exact unmangled name, so any
// renamed, mangled or hidden export fails here with its name in the message.
TEST(MonqarExports, FlatFunctionsByName) {
    const char* path = std::getenv("MONOCHROMATOR_SO");
    // The library path comes only from the MONOCHROMATOR_SO environment variable; the test stops
    // here if it is unset.
    ASSERT_NE(path, nullptr);
    // RTLD_NOW resolves every undefined reference at load, so a library with a missing dependency
    // fails the open instead of a later call.
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"MonqarEstablishComm", "MonqarCloseComm", "MonqarReset", "MonqarDLLExist", "MonqarSetSystemType", "MonqarGetSystemType", "MonqarSetWavelength", "MonqarGetWavelength", "MonqarWavelengthToggle", "MonqarOpenShutter", "MonqarCloseShutter", "MonqarRefLampOn", "MonqarRefLampOff", "MonqarGetRefLamp", "MonqarSetDetector", "MonqarSetHighVoltage", "MonqarGetHighVoltage", "MonqarReadHighVoltage", "MonqarSetAverages", "MonqarGetAverages", "MonqarSetTimeConstSpeed", "MonqarGetTimeConstSpeed", "MonqarSetDAC", "MonqarGetDAC", "MonqarReadHVDAC", "MonqarAutoSubtract", "MonqarNoAutoSubtract", "MonqarSetRange", "MonqarGetRange", "MonqarSetRecordFormat", "MonqarSetLinearityCorr", "MonqarSetRejFilt", "MonqarSetWLPeaks", "MonqarSetWLOffsets", "MonqarReadDetector", "MonqarSampleByPair1", "MonqarSampleByPair2", "MonqarSystemStatus", "MonqarSystemClock", "MonqarSystemParameters", "MonqarSystemParameters2", "MonqarGetSettings", "MonqarDirectWrite", "MonqarDirectRead", "MonqarEPROMEXTRACT"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // That string is the Itanium-ABI name of monqar::Port(); finding it would mean internal C++
    // symbols leak out of the library.
    EXPECT_EQ(dlsym(lib, "_ZN6monqar4PortEv"), nullptr);
    dlclose(lib);
}

}  // namespace
