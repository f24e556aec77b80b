// The library's exports, checked in the built libLinqo.so.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "linqo/linqo.h"
#include "manager.h"

TEST(LinqoExports, NamesAndOrdinalTable) {
    // LINQO_SO must name the built library; RTLD_NOW resolves every symbol at load, so an
    // unresolved one makes dlopen fail here.
    const char* path = std::getenv("LINQO_SO");
    ASSERT_NE(path, nullptr) << "LINQO_SO names the library under test";
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    void* create = dlsym(lib, "Linqo_CreateCommManager");
    void* destroy = dlsym(lib, "Linqo_DeleteCommManager");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(destroy, nullptr);
    // The ordinal table is exported data with Linqo_OrdinalCount entries, each pairing an ordinal,
    // its function address and its name.
    auto* table = static_cast<const LinqoOrdinalEntry*>(dlsym(lib, "Linqo_OrdinalTable"));
    auto* count = static_cast<const uint32_t*>(dlsym(lib, "Linqo_OrdinalCount"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(*count, 2u);
    EXPECT_EQ(table[0].ordinal, 1u);
    // The table's entries must be the same addresses that dlsym returns for the named exports.
    EXPECT_EQ(table[0].entry, create);
    EXPECT_STREQ(table[0].name, "Linqo_CreateCommManager");
    EXPECT_EQ(table[1].ordinal, 2u);
    EXPECT_EQ(table[1].entry, destroy);
    // Nothing of the engine leaks out of the library.
    EXPECT_EQ(dlsym(lib, "_ZN5linqo14ValidateHeaderEPKhm"), nullptr);

    // Through the ordinals: create, use, delete; a null delete is ignored.
    auto make = reinterpret_cast<CLinqoCommManager* (*)()>(table[0].entry);
    auto drop = reinterpret_cast<void (*)(CLinqoCommManager*)>(table[1].entry);
    CLinqoCommManager* m = make();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetLastError(), 0);
    // On a manager never opened, Close fails with -1 and CreateDevice returns null; Open then
    // succeeds.
    EXPECT_FALSE(m->Close());
    EXPECT_EQ(m->GetLastError(), -1);
    EXPECT_EQ(m->CreateDevice(0x7F000001, 1), nullptr);
    EXPECT_TRUE(m->Open());
    drop(m);
    drop(nullptr);
    dlclose(lib);
}

TEST(LinqoExports, VersionWord) {
    // The four parts are packed one byte each, high to low: 2 << 24 | 1 << 16 | 3 << 8 | 7 =
    // 33620743.
    EXPECT_EQ(linqo::PackVersion(2, 1, 3, 7), 33620743u);
    // A part above 255 keeps only its low byte: 300 - 256 = 44.
    EXPECT_EQ(linqo::PackVersion(1, 300, 0, 0) >> 16 & 0xFF, 44u);
    CLinqoCommManager* m = Linqo_CreateCommManager();
    EXPECT_NE(m->GetVersion(), 0u);
    Linqo_DeleteCommManager(m);
}
