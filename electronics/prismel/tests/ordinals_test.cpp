// The ordinal contract of the built library, reached the way the acquisition
// library binds it: by number, through the table that libPrismel.so exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "prismel/arrays.h"
#include "prismel/hardware_text.h"
#include "prismel/linearization.h"
#include "prismel/ordinals.h"
#include "prismel/timer.h"
#include "test_env.h"

namespace {

// Each test opens the library named by PRISMEL_SO afresh and reaches its functions only through
// PrismelFindOrdinal, so the ordinal numbers below are the contract under test, not the C++ symbol
// names.
class Ordinals : public PrismelUserFolders {
protected:
    void SetUp() override {
        PrismelUserFolders::SetUp();
        // The variable must come from the environment; a failed ASSERT here stops the test before
        // its body runs.
        const char* path = std::getenv("PRISMEL_SO");
        ASSERT_NE(path, nullptr) << "PRISMEL_SO names the library under test";
        // RTLD_NOW binds every undefined symbol at load, so a missing dependency fails here
        // instead of at a first call; RTLD_LOCAL keeps the library's symbols out of the global
        // lookup for objects loaded later.
        lib_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        find_ = reinterpret_cast<decltype(find_)>(dlsym(lib_, "PrismelFindOrdinal"));
        ASSERT_NE(find_, nullptr);
    }
    void TearDown() override {
        // lib_ stays null when SetUp stopped before dlopen succeeded, so it is closed only when
        // set.
        if (lib_) dlclose(lib_);
        PrismelUserFolders::TearDown();
    }
    // The entry of an ordinal as the function type F.
    template <class F>
    F entry(int ordinal) {
        // Looks the ordinal up, checks that the record found carries the same number and casts its
        // entry to F; a missing ordinal gives nullptr, which each test's ASSERT_TRUE over all its
        // entries catches. EXPECT is used because ASSERT cannot return a value from a non-void
        // function.
        const PrismelOrdinal* e = find_(ordinal);
        EXPECT_NE(e, nullptr) << ordinal;
        if (!e) return nullptr;
        EXPECT_EQ(e->ordinal, ordinal);
        return reinterpret_cast<F>(e->entry);
    }

    void* lib_ = nullptr;
    const PrismelOrdinal* (*find_)(int) = nullptr;
};

TEST_F(Ordinals, TableIsSortedUniqueAndNamed) {
    auto table = reinterpret_cast<const PrismelOrdinal* (*)(int*)>(dlsym(lib_, "PrismelOrdinalTable"));
    ASSERT_NE(table, nullptr);
    int count = 0;
    // The table reports its length through the out parameter.
    const PrismelOrdinal* all = table(&count);
    ASSERT_GT(count, 26);
    std::set<int> seen;
    for (int i = 0; i < count; ++i) {
        // insert returns false as its second member when the ordinal was already seen, which flags
        // a duplicate.
        EXPECT_TRUE(seen.insert(all[i].ordinal).second) << all[i].ordinal;
        EXPECT_NE(all[i].entry, nullptr) << all[i].ordinal;
        EXPECT_GT(std::strlen(all[i].name), 0u);
        if (i > 0) {
            // Strictly ascending order between neighbours; together with the set this gives a
            // sorted table without repeats.
            EXPECT_LT(all[i - 1].ordinal, all[i].ordinal);
        }
    }
    // Numbers outside the table, below and above it, give nullptr.
    EXPECT_EQ(find_(0), nullptr);
    EXPECT_EQ(find_(99999), nullptr);
}

TEST_F(Ordinals, ArraysOfReals) {
    // Each exported constructor takes the object's address and returns it, so it runs on raw
    // aligned storage and the destructor is called explicitly at the end; no operator new is
    // involved.
    auto ctor = entry<CDoubleArray* (*)(CDoubleArray*)>(81);
    auto dtor = entry<void (*)(CDoubleArray*)>(102);
    auto at = entry<double& (*)(CDoubleArray*, int)>(127);
    auto setSize = entry<bool (*)(CDoubleArray*, int, bool)>(145);
    auto zero = entry<void (*)(CDoubleArray*)>(386);
    ASSERT_TRUE(ctor && dtor && at && setSize && zero);
    alignas(CDoubleArray) unsigned char storage[sizeof(CDoubleArray)];
    CDoubleArray* a = ctor(reinterpret_cast<CDoubleArray*>(storage));
    EXPECT_EQ(a->data, nullptr);
    EXPECT_EQ(a->count, 0);
    // A size of 0 is refused.
    EXPECT_FALSE(setSize(a, 0, true));
    ASSERT_TRUE(setSize(a, 3, false));
    at(a, 1) = 4.5;
    // at returns a reference into data, so writing through it changes the element itself.
    EXPECT_EQ(a->data[1], 4.5);
    EXPECT_EQ(at(a, 3), -1.0);  // the shared spare element
    // Setting the same size again keeps the contents, as the next check shows.
    ASSERT_TRUE(setSize(a, 3, false));
    EXPECT_EQ(at(a, 1), 4.5);
    // Zeroing clears the values but keeps the count of 3.
    zero(a);
    EXPECT_EQ(at(a, 1), 0.0);
    EXPECT_EQ(a->count, 3);
    dtor(a);
}

TEST_F(Ordinals, Timer) {
    auto ctor = entry<CTimer* (*)(CTimer*)>(76);
    auto start = entry<uint64_t (*)(CTimer*)>(358);
    auto elapsed = entry<bool (*)(CTimer*, uint32_t)>(284);
    ASSERT_TRUE(ctor && start && elapsed);
    // The field is preset to 99 so the check below proves the constructor writes 0 instead of
    // leaving what was there.
    CTimer storage;
    storage.start = 99;
    CTimer* t = ctor(&storage);
    EXPECT_EQ(t->start, 0u);
    EXPECT_TRUE(elapsed(t, 100000));  // never started
    // start returns a nonzero value, which keeps 0 free to mean not started.
    EXPECT_NE(start(t), 0u);
    EXPECT_FALSE(elapsed(t, 100000));
    // A limit of 0 has passed at once; the timer then reads as not started again, with start back
    // at 0.
    EXPECT_TRUE(elapsed(t, 0));
    EXPECT_EQ(t->start, 0u);
}

// Codes outside each known set come back as an INVALID text; the six entries from sensorName on
// take no object and are called after the destructor.
TEST_F(Ordinals, HardwareTexts) {
    auto ctor = entry<CHardwareText* (*)(CHardwareText*)>(70);
    auto dtor = entry<void (*)(CHardwareText*)>(95);
    auto interfaceText = entry<const char* (*)(CHardwareText*, int)>(228);
    auto frontEndText = entry<const char* (*)(CHardwareText*, int)>(222);
    auto muxText = entry<const char* (*)(CHardwareText*, int)>(235);
    auto sensorText = entry<const char* (*)(CHardwareText*, int)>(252);
    auto sensorName = entry<const char* (*)(int)>(251);
    auto sizeName = entry<const char* (*)(int)>(247);
    auto modelName = entry<const char* (*)(int, int, int)>(624);
    auto typeName = entry<const char* (*)(int)>(625);
    auto lampName = entry<const char* (*)(int, int)>(626);
    ASSERT_TRUE(ctor && dtor && interfaceText && frontEndText && muxText && sensorText && sensorName && sizeName &&
                modelName && typeName && lampName);
    alignas(CHardwareText) unsigned char storage[sizeof(CHardwareText)];
    CHardwareText* t = ctor(reinterpret_cast<CHardwareText*>(storage));
    EXPECT_STREQ(interfaceText(t, 10), "Interface: Simulator");
    EXPECT_STREQ(interfaceText(t, 2), "Interface: INVALID INTERFACE");
    EXPECT_STREQ(frontEndText(t, 4), "Front End Electronics: INVALID FEE");
    EXPECT_STREQ(muxText(t, 0), "Multiplexer Type: NO MUX");
    EXPECT_STREQ(sensorText(t, 12), "Sensor Type: Kisaragi Head C5964 (NMOS)");
    dtor(t);
    EXPECT_STREQ(sensorName(27), "INVALID SENSOR or DZA");
    // 8352 is 8 times 1044 and comes back as that product, while 2048 comes back as the plain
    // number.
    EXPECT_STREQ(sizeName(8352), "8x1044");
    EXPECT_STREQ(sizeName(2048), "2048");
    EXPECT_STREQ(modelName(0, 2, 1), "20 W");
    EXPECT_STREQ(typeName(17), "");
    EXPECT_STREQ(lampName(16, 0), "Laser diode");
}

TEST_F(Ordinals, Linearization) {
    auto ctor = entry<CLinearization* (*)(CLinearization*)>(591);
    auto dtor = entry<void (*)(CLinearization*)>(592);
    auto isLoaded = entry<bool (*)(CLinearization*)>(603);
    auto apply = entry<bool (*)(CLinearization*, double*, int)>(604);
    auto loadForSensor = entry<bool (*)(CLinearization*, int, int)>(607);
    auto loadFile = entry<bool (*)(CLinearization*, const char*)>(608);
    auto reset = entry<bool (*)(CLinearization*)>(614);
    ASSERT_TRUE(ctor && dtor && isLoaded && apply && loadForSensor && loadFile && reset);

    alignas(CLinearization) unsigned char storage[sizeof(CLinearization)];
    CLinearization* lin = ctor(reinterpret_cast<CLinearization*>(storage));
    EXPECT_FALSE(isLoaded(lin));
    // The file name is joined to dir with no separator, so the directory string has to end in one.
    const std::string dir = defaultDataDir();
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    // copy_file throws if the target already exists.
    std::filesystem::copy_file(std::string(PRISMEL_FIXTURES) + "/CZMMS_1024.TLC", dir + "CZMMS_1024.TLC");
    // Sensor code 16 with 1024 values selects the copied CZMMS_1024.TLC; on failure the last error
    // is printed.
    ASSERT_TRUE(loadForSensor(lin, 16, 1024)) << lin->GetLastError();
    EXPECT_TRUE(isLoaded(lin));
    EXPECT_EQ(lin->GetValueCount(), 1024);
    double values[1024];
    for (double& v : values) v = 10.0;
    // A count one short of the loaded 1024 is refused with kCountMismatch.
    EXPECT_FALSE(apply(lin, values, 1023));
    EXPECT_EQ(lin->GetLastError(), CLinearization::kCountMismatch);
    ASSERT_TRUE(apply(lin, values, 1024));
    // With every input at 10.0, index 4 should read 1.0 + 10.0 × 1.00390625 + 0.0001 = 11.0391625.
    EXPECT_NEAR(values[4], 1.0 + 10.0 * (1.0 + 4.0 / 1024) + 1e-4, 1e-9);
    EXPECT_TRUE(reset(lin));
    EXPECT_FALSE(isLoaded(lin));
    // This succeeds although the test creates nothing under elsewhere, while a name with no copy
    // in the data directory fails with kFileMissing.
    EXPECT_TRUE(loadFile(lin, "elsewhere/CZMMS_1024.TLC"));
    EXPECT_FALSE(loadFile(lin, "CZMMS_2048.TLC"));
    EXPECT_EQ(lin->GetLastError(), CLinearization::kFileMissing);
    dtor(lin);
}

}  // namespace
