// The serial port, user list and GPS receiver classes are exported from the
// built libPrismel.so (PRISMEL_SO, set by CTest); their helpers stay hidden.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "prismel/login.h"
#include "prismel/nmea_parser.h"
#include "prismel/ordinals.h"
#include "prismel/serial_port.h"
#include "serial_port_pause.h"

namespace {

// Every class member listed must be visible to dlsym, while a helper in prismel::serial_port must
// not be.
TEST(PortLoginGpsExports, ClassMembersResolveAndHelpersDoNot) {
    const char* path = std::getenv("PRISMEL_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Itanium-mangled names: C1 and D1 are the complete constructor and destructor, aSERKS_ the
    // copy assignment and _ZTV the vtable.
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
    // The test reaches ClosePauseMs directly through serial_port_pause.h at the end of this file;
    // from the library handle dlsym must find nothing.
    EXPECT_EQ(dlsym(lib, "_ZN7prismel11serial_port12ClosePauseMsEv"), nullptr);
    // The serial layer is not Prismel's: it resolves to the one copy in
    // libstation_serial.so that every library of the process shares.
    const char* fromSerial[] = {"_ZN3win11CreateFileAEPKcjjPvjjS2_",
                                "_ZN6serial4Port4OpenERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPi"};
    for (const char* name : fromSerial) {
        // dlsym on this handle also searches the library's dependencies, so these resolve although
        // defined elsewhere; dladdr then names the object that actually holds each address.
        void* sym = dlsym(lib, name);
        ASSERT_NE(sym, nullptr) << name;
        Dl_info info{};
        ASSERT_NE(dladdr(sym, &info), 0) << name;
        // Only the file name is compared, since the directory of the loaded copy varies.
        EXPECT_EQ(std::filesystem::path(info.dli_fname).filename(), "libstation_serial.so") << name;
    }
    dlclose(lib);
}

TEST(PortLoginGpsExports, ReachedByOrdinal) {
    const char* path = std::getenv("PRISMEL_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto find = reinterpret_cast<const PrismelOrdinal* (*)(int)>(dlsym(lib, "PrismelFindOrdinal"));
    ASSERT_NE(find, nullptr);
    // An untyped lookup: each caller below casts the entry to the signature it assumes.
    auto entry = [&](int ordinal) {
        const PrismelOrdinal* e = find(ordinal);
        EXPECT_NE(e, nullptr) << ordinal;
        return e ? e->entry : nullptr;
    };
    // Thirty ordinals, as many as the mangled names checked above; each must have a non-null
    // entry.
    for (int ordinal : {907, 909, 913, 915, 916, 918, 928, 930, 617, 618, 621, 622, 623, 905, 906, 908, 910, 912,
                        914, 917, 919, 920, 921, 922, 923, 924, 925, 926, 927, 929})
        EXPECT_NE(entry(ordinal), nullptr) << ordinal;

    alignas(CNMEAParser) unsigned char gpsStorage[sizeof(CNMEAParser)];
    // 906 is used as the parser's constructor, run on raw aligned storage like the other objects
    // below.
    auto gps = reinterpret_cast<CNMEAParser* (*)(CNMEAParser*)>(entry(906))(reinterpret_cast<CNMEAParser*>(gpsStorage));
    const char gga[] = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    // sizeof gga - 1 leaves out the terminating NUL; the call reports 1 for this one complete GGA
    // sentence, and ggaCount agrees.
    EXPECT_EQ(reinterpret_cast<int (*)(CNMEAParser*, const unsigned char*, unsigned)>(entry(919))(
                  gps, reinterpret_cast<const unsigned char*>(gga), sizeof gga - 1),
              1);
    EXPECT_EQ(gps->ggaCount, 1u);
    // The object's table pointer points past the offset and type slots of the table.
    const auto* vptr = *reinterpret_cast<const char* const*>(gps);
    // So ordinal 912 names the vtable data itself, not a function, and the live object must use
    // that very table.
    EXPECT_EQ(vptr - 2 * sizeof(void*), reinterpret_cast<const char*>(entry(912)));
    // 908 serves as the destructor; the storage is not used afterwards.
    reinterpret_cast<void (*)(CNMEAParser*)>(entry(908))(gps);

    alignas(CLogin) unsigned char loginStorage[sizeof(CLogin)];
    auto login = reinterpret_cast<CLogin* (*)(CLogin*)>(entry(617))(reinterpret_cast<CLogin*>(loginStorage));
    // On a freshly constructed object with no list loaded, 622 returns -1 for this pair.
    EXPECT_EQ(reinterpret_cast<int64_t (*)(CLogin*, const char*, const char*)>(entry(622))(login, "a", "b"), -1);
    reinterpret_cast<void (*)(CLogin*)>(entry(618))(login);

    alignas(CSerialPort) unsigned char portStorage[sizeof(CSerialPort)];
    auto port = reinterpret_cast<CSerialPort* (*)(CSerialPort*)>(entry(907))(reinterpret_cast<CSerialPort*>(portStorage));
    char buf[4];
    // A port that was never opened reads 0 bytes, and 916 reports 0 on it.
    EXPECT_EQ(reinterpret_cast<int (*)(CSerialPort*, void*, int)>(entry(928))(port, buf, 4), 0);
    EXPECT_EQ(reinterpret_cast<int (*)(CSerialPort*)>(entry(916))(port), 0);
    // 909 destroys the port before dlclose, since its code lives in the library.
    reinterpret_cast<void (*)(CSerialPort*)>(entry(909))(port);
    dlclose(lib);
}

TEST(PortLoginGpsExports, ClosingPausesOneSecondUnlessShortened) {
    // This test changes no pause, so it sees the default of 1000 ms.
    EXPECT_EQ(prismel::serial_port::ClosePauseMs(), 1000u);
}

}  // namespace
