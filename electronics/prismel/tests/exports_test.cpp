#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
    // The list class stays inside the library.
    for (const char* name : {"_ZN16CChannelFileList7ReserveEi"}) EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    // The platform stand-ins are not Prismel's: they resolve to the one copy in
    // libstation_win.so that every library of the process shares.
    void* fileTimeNow = dlsym(lib, "_ZN3win11FileTimeNowEv");
    ASSERT_NE(fileTimeNow, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(fileTimeNow, &info), 0);
    EXPECT_EQ(std::filesystem::path(info.dli_fname).filename(), "libstation_win.so");
    dlclose(lib);
}

}  // namespace
