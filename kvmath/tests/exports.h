#pragma once
// Checks that names resolve in the built libKvMath.so (KVMATH_SO, set by CTest).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

inline void ExpectKvMathExports(std::initializer_list<const char*> names) {
    const char* path = std::getenv("KVMATH_SO");
    ASSERT_NE(path, nullptr) << "KVMATH_SO names the library under test";
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

inline void ExpectKvMathHidden(std::initializer_list<const char*> names) {
    const char* path = std::getenv("KVMATH_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : names) EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

// Names that KvMath takes from another library of the project (libstation_win.so,
// ...) rather than holding a copy of its own: each resolves through KvMath's
// dependencies to that library.
inline void ExpectKvMathImports(const char* library, std::initializer_list<const char*> names) {
    const char* path = std::getenv("KVMATH_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : names) {
        void* sym = dlsym(lib, name);
        EXPECT_NE(sym, nullptr) << name;
        Dl_info info{};
        if (!sym || !dladdr(sym, &info) || !info.dli_fname) continue;
        const char* slash = std::strrchr(info.dli_fname, '/');
        EXPECT_EQ(std::string(slash ? slash + 1 : info.dli_fname), library) << name;
    }
    dlclose(lib);
}
