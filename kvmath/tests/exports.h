#pragma once
// Checks that names resolve in the built libKvMath.so (KVMATH_SO, set by CTest).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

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
