// The serial port, user list and GPS receiver classes are exported from the
// built libPrismel.so (PRISMEL_SO, set by CTest); their helpers stay hidden.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "serial_port_pause.h"

namespace {

TEST(PortLoginGpsExports, ClassMembersResolveAndHelpersDoNot) {
    const char* path = std::getenv("PRISMEL_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* exported[] = {
        "_ZN11CSerialPortC1Ev", "_ZN11CSerialPortD1Ev", "_ZN11CSerialPort4OpenEiiiiib", "_ZN11CSerialPort8OpenFileEPKc",
        "_ZN11CSerialPort5CloseEv", "_ZN11CSerialPort4ReadEPvi", "_ZN11CSerialPort5WriteEPKvi",
        "_ZN11CSerialPort12GetErrorFlagEv",
        "_ZN6CLoginC1Ev", "_ZN6CLoginD1Ev", "_ZN6CLogin8LoadFileEPKc", "_ZN6CLogin6VerifyEPKcS1_",
        "_ZN6CLogin10ChangeCodeEPKcS1_S1_",
        "_ZN11CNMEAParserC1Ev", "_ZN11CNMEAParserC1ERKS_", "_ZN11CNMEAParseraSERKS_", "_ZN11CNMEAParserD1Ev",
        "_ZTV11CNMEAParser", "_ZN11CNMEAParser9ParseByteEc", "_ZN11CNMEAParser10ParseBytesEPKhj",
        "_ZN11CNMEAParser16DispatchSentenceEPKcS1_", "_ZN11CNMEAParser8ParseGGAEPKc", "_ZN11CNMEAParser8ParseGSAEPKc",
        "_ZN11CNMEAParser8ParseGSVEPKc", "_ZN11CNMEAParser8ParseRMBEPKc", "_ZN11CNMEAParser8ParseRMCEPKc",
        "_ZN11CNMEAParser8ParseZDAEPKc", "_ZN11CNMEAParser12ExtractFieldEPKcPcii",
        "_ZN11CNMEAParser15IsSatelliteUsedEt", "_ZN11CNMEAParser9ClearDataEv",
    };
    for (const char* name : exported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    const char* hidden[] = {"_ZN3win11CreateFileAEPKcjjPvjjS2_", "_ZN6serial4Port4OpenERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPi",
                            "_ZN7prismel11serial_port12ClosePauseMsEv"};
    for (const char* name : hidden) EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

TEST(PortLoginGpsExports, ClosingPausesOneSecondUnlessShortened) {
    EXPECT_EQ(prismel::serial_port::ClosePauseMs(), 1000u);
}

}  // namespace
