// The JCAMP-DX classes reached through the built library's ordinal table.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "prismel/jcamp.h"
#include "prismel/ordinals.h"

namespace {

// Builds a reader and a data set in raw aligned storage and drives them only through entries found
// by ordinal. The casts fix each entry's signature: a constructor on storage, a data-set
// constructor with a flag, opening a file, reading set 0, and the two destructors. The three-point
// file must give pointCount 3.
TEST(JcampOrdinals, ReaderWorksByNumber) {
    const char* path = std::getenv("PRISMEL_SO");
    ASSERT_NE(path, nullptr);
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto find = reinterpret_cast<const PrismelOrdinal* (*)(int)>(dlsym(lib, "PrismelFindOrdinal"));
    ASSERT_NE(find, nullptr);
    for (int ordinal : {59, 60, 90, 110, 233, 157, 61, 62, 334, 64, 185, 142, 66, 65, 93, 113, 273, 292, 147})
        EXPECT_NE(find(ordinal), nullptr) << ordinal;
    EXPECT_NE(dlsym(lib, "JCAMPFilterName"), nullptr);
    EXPECT_NE(dlsym(lib, "JCAMPFilterVersion"), nullptr);

    char tmpl[] = "/tmp/prismel_jord_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/a.dx";
    std::ofstream(file, std::ios::binary) << "##TITLE=t\r\n##FIRSTX=1\r\n##LASTX=3\r\n##FIRSTY=1\r\n##NPOINTS=3\r\n"
                                             "##XYDATA=(X++(Y..Y))\r\n1 1 2 3\r\n##END=\r\n";
    alignas(CJCAMPImport) unsigned char readerStorage[sizeof(CJCAMPImport)];
    alignas(CJCAMPDataSet) unsigned char setStorage[sizeof(CJCAMPDataSet)];
    auto* reader = reinterpret_cast<CJCAMPImport* (*)(void*)>(find(66)->entry)(readerStorage);
    auto* set = reinterpret_cast<CJCAMPDataSet* (*)(void*, bool)>(find(62)->entry)(setStorage, true);
    EXPECT_TRUE(reinterpret_cast<bool (*)(CJCAMPImport*, const char*)>(find(295)->entry)(reader, file.c_str()));
    EXPECT_TRUE(reinterpret_cast<bool (*)(CJCAMPImport*, CJCAMPDataSet*, int)>(find(273)->entry)(reader, set, 0));
    EXPECT_EQ(set->pointCount, 3);
    reinterpret_cast<void (*)(CJCAMPImport*)>(find(93)->entry)(reader);
    reinterpret_cast<void (*)(CJCAMPDataSet*)>(find(91)->entry)(set);
    // The temporary directory is removed before the library is closed.
    std::filesystem::remove_all(tmpl);
    dlclose(lib);
}

}  // namespace
