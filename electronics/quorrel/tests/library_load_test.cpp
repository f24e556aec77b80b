/*
 * Opens the shared library named by the QUORREL_SO environment variable, resolving all its
 * dependencies at once. It then checks that three internal C++ symbols cannot be found through
 * dlsym.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(QuorrelLibrary, LoadsWithItsLibrariesAndKeepsItsInternalsHidden) {
    const char* path = std::getenv("QUORREL_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"_Z14InterfaceTablev", "_ZN7quorrel14LibraryRefusedEv", "_ZN15CInterfaceTable7CheckIdEi"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
