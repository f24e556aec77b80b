#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PrismelExports, PlainFunctionsByNameInternalsHidden) {
    const char* path = std::getenv("PRISMEL_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"GetLibraryVersion", "FormatTimeZone", "MakeTime", "IsNearlyIntegral",
                             "CreateDirectoryTree", "BeginNumericLocale", "EndNumericLocale", "WriteLinearizationFile",
                             "GetSensorRowCount", "GetSensorRow", "PrismelFindOrdinal", "PrismelOrdinalTable",
                             "_ZN12CDoubleArray7SetSizeEib", "_ZN14CLinearization5ApplyEPdi", "_ZN6CTimer3NowEv"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The list class and the platform stand-ins stay inside the library.
    for (const char* name : {"_ZN16CChannelFileList7ReserveEi", "_ZN3win11FileTimeNowEv"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
