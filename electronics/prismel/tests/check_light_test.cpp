/*
 * Tests CCheckLight, which judges a light spectrum supplied by SetData and SetDataCount in one of
 * three modes. Mode 0 compares counts at exact checkpoint wavelengths with per-checkpoint limits
 * held in ten slots. Mode 1 relates the count area to full scale as a percentage, and mode 2 sums
 * counts on a 5 nm grid as an absolute energy. Check returns false on setup errors and otherwise
 * sets a verdict of 0, 1 or 2; GetErrorCode and GetErrorInfo then give the reason and a detail
 * value.
 */
#include "prismel/check_light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer receives the text for the code, and any code without an entry maps to "UNKNOWN
// ERRORCODE".
std::string text(unsigned code) {
    char buf[100];
    EXPECT_TRUE(CCheckLight::GetErrorText(code, buf));
    return buf;
}

TEST(CheckLight, ErrorTexts) {
    EXPECT_EQ(text(0), "No error detected");
    EXPECT_EQ(text(14), "Checkpoint matches no Datapoint");
    EXPECT_EQ(text(17), "The energy in the countdataarea is under the limit");
    EXPECT_EQ(text(5), "UNKNOWN ERRORCODE");
    EXPECT_EQ(text(0xFFFFFFFFu), "UNKNOWN ERRORCODE");
    EXPECT_FALSE(CCheckLight::GetErrorText(0, nullptr));
}

TEST(CheckLight, SettersRefuseBadValues) {
    CCheckLight c;
    struct Case {
        const char* what;
        bool ok;
    };
    // Each setter runs once while the array is built, and every one is expected to fail;
    // afterwards the last error is code 1 with info 0.
    const Case cases[] = {
        {"mode 3", c.SetMode(3)},
        {"percent 100", c.SetPercentLimit(100)},
        {"percent 0", c.SetPercentLimit(0)},
        {"energy 0", c.SetEnergyLimit(0)},
        {"max counts -1", c.SetMaxCounts(-1)},
        {"data count 0", c.SetDataCount(0)},
        {"wavelength 0", c.AddCheckpoint(0, 1, 2, nullptr)},
        {"lower = upper", c.AddCheckpoint(500, 2, 2, nullptr)},
        {"slot 10", c.SetCheckpoint(500, 1, 2, 10)},
        {"remove slot 10", c.RemoveCheckpoint(10)},
    };
    for (const auto& k : cases) {
        EXPECT_FALSE(k.ok) << k.what;
    }
    // A failed setter leaves the defaults in place: after SetMode(2), the data count is still 256
    // and max counts is 32767.
    EXPECT_EQ(c.GetErrorCode(), 1);
    EXPECT_EQ(c.GetErrorInfo(), 0);
    EXPECT_TRUE(c.SetPercentLimit(99.9));
    EXPECT_EQ(c.GetPercentLimit(), 99.9);
    EXPECT_TRUE(c.SetMode(2));
    EXPECT_EQ(c.GetDataCount(), 256);
    EXPECT_EQ(c.GetMaxCounts(), 32767.0);
}

TEST(CheckLight, CheckpointSlots) {
    CCheckLight c;
    int slot = -1;
    ASSERT_TRUE(c.AddCheckpoint(500, 100, 200, &slot));
    EXPECT_EQ(slot, 0);
    // Each wavelength may occupy only one slot; a duplicate is refused with code 15, even if it is
    // in a different slot.
    EXPECT_FALSE(c.AddCheckpoint(500, 10, 20, &slot));
    EXPECT_EQ(c.GetErrorCode(), 15);
    for (int i = 1; i < 10; ++i) ASSERT_TRUE(c.AddCheckpoint(500 + i, 1, 2, &slot));
    EXPECT_EQ(slot, 9);
    EXPECT_EQ(c.GetCheckpointCount(), 10);
    // All ten slots are used, so an eleventh checkpoint fails with code 10.
    EXPECT_FALSE(c.AddCheckpoint(600, 1, 2, nullptr));
    EXPECT_EQ(c.GetErrorCode(), 10);
    EXPECT_FALSE(c.SetCheckpoint(501, 1, 2, 0));  // 501 is in slot 1
    EXPECT_EQ(c.GetErrorCode(), 15);
    // Setting a slot to the wavelength it already holds replaces its limits rather than counting
    // as a duplicate.
    ASSERT_TRUE(c.SetCheckpoint(500, 5, 6, 0));  // same slot: replaced
    double w, lo, hi;
    ASSERT_TRUE(c.GetCheckpoint(&w, &lo, &hi, 0));
    EXPECT_EQ(lo, 5.0);
    ASSERT_TRUE(c.RemoveCheckpoint(3));
    EXPECT_EQ(c.GetCheckpointCount(), 9);
    // An empty slot cannot be removed or read, code 2, and FindCheckpoint no longer sees the
    // wavelength that was in it.
    EXPECT_FALSE(c.RemoveCheckpoint(3));
    EXPECT_EQ(c.GetErrorCode(), 2);
    EXPECT_FALSE(c.GetCheckpoint(&w, &lo, &hi, 3));
    EXPECT_EQ(c.GetErrorCode(), 2);
    EXPECT_FALSE(c.FindCheckpoint(503, &lo, &hi));
    ASSERT_TRUE(c.FindCheckpoint(504, &lo, &hi));
    EXPECT_EQ(hi, 2.0);
    ASSERT_TRUE(c.AddCheckpoint(650, 1, 2, &slot));
    // New checkpoints take the lowest free slot, here the one freed by RemoveCheckpoint(3).
    EXPECT_EQ(slot, 3);  // the first empty slot
    EXPECT_TRUE(c.ClearCheckpoints());
    EXPECT_EQ(c.RecountCheckpoints(), 0);
}

TEST(CheckLight, CheckpointMode) {
    CCheckLight c;
    int verdict = -1;
    // With no data set, Check fails with code 11; a null verdict pointer fails with code 1 before
    // that.
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 11);
    EXPECT_FALSE(c.Check(nullptr));
    EXPECT_EQ(c.GetErrorCode(), 1);

    double w[] = {400, 400.5, 501}, n[] = {10, 20, 30};
    c.SetData(w, n);
    c.SetDataCount(3);
    // Data without checkpoints gives code 16; a checkpoint at 500 needs a data point at exactly
    // 500, and 501 does not match, so code 14.
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 16);
    ASSERT_TRUE(c.AddCheckpoint(500, 0, 100, nullptr));
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 14);  // no point at exactly 500
    EXPECT_EQ(c.GetErrorInfo(), 0);

    double w2[] = {400, 500.0, 600}, n2[] = {10, 50, 30};
    c.SetData(w2, n2);
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_EQ(verdict, 0);
    // Count 30 at 600 is under the lower limit 40, so the verdict is 1 with code 13 and info 1,
    // the failing slot.
    ASSERT_TRUE(c.AddCheckpoint(600, 40, 100, nullptr));
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_EQ(verdict, 1);
    EXPECT_EQ(c.GetErrorCode(), 13);
    EXPECT_EQ(c.GetErrorInfo(), 1);
    // A checkpoint at 700, past the last data point at 600, makes Check fail with code 12 and info
    // 2, its slot.
    ASSERT_TRUE(c.AddCheckpoint(700, 0, 100, nullptr));
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 12);
    EXPECT_EQ(c.GetErrorInfo(), 2);
    c.RemoveCheckpoint(2);
    // An upper limit of 40000 exceeds max counts of 32767 and is also reported as code 12.
    ASSERT_TRUE(c.SetCheckpoint(400, 0, 40000, 2));  // upper limit above full scale
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 12);
}

TEST(CheckLight, RelativeEnergy) {
    std::vector<double> w, n;
    for (int i = 0; i < 101; ++i) {
        w.push_back(400 + i);
        n.push_back(32767);
    }
    CCheckLight c;
    c.SetMode(1);
    c.SetData(w.data(), n.data());
    c.SetDataCount(101);
    int verdict = -1;
    EXPECT_FALSE(c.Check(&verdict));  // no limit set
    EXPECT_EQ(c.GetErrorCode(), 11);
    c.SetPercentLimit(50);
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_EQ(verdict, 0);  // 101 steps over a range of 100: 101 percent

    // 20.7 percent of full scale against a limit of 50.
    for (double& v : n) v = 32767 * 0.207 * 100 / 101;
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_EQ(verdict, 2);
    EXPECT_EQ(c.GetErrorCode(), 17);
    EXPECT_EQ(c.GetErrorInfo(), 2000);
    // At 30 percent against the same limit of 50, the verdict is 1.
    for (double& v : n) v = 32767 * 0.3 * 100 / 101;
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_EQ(verdict, 1);

    // First and last wavelength equal: no range to relate the area to.
    double same[] = {500, 500}, counts[] = {1, 1};
    c.SetData(same, counts);
    c.SetDataCount(2);
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 11);
    c.SetDataCount(1);
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 11);
}

// Mode 2 samples the data on a 5 nm grid. From 400 to 500 that is 21 points, and at 10 counts each
// the energy is 210.
TEST(CheckLight, AbsoluteEnergy) {
    std::vector<double> w, n;
    for (int i = 0; i <= 100; ++i) {
        w.push_back(400 + i);
        n.push_back(i % 2 ? 10.0 : 10.0);
    }
    CCheckLight c;
    c.SetMode(2);
    c.SetData(w.data(), n.data());
    c.SetDataCount(101);
    int verdict = -1;
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 11);
    c.SetEnergyLimit(100);
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_NEAR(c.GetEnergy(), 210.0, 1e-9);  // 21 grid points of 10 counts, 400 to 500 in 5-nm steps
    EXPECT_EQ(verdict, 0);
    // The energy 210 is below the limit 300, giving verdict 1 with code 17 and the energy as info;
    // against 1000 the verdict is 2.
    c.SetEnergyLimit(300);
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_EQ(verdict, 1);
    EXPECT_EQ(c.GetErrorCode(), 17);
    EXPECT_EQ(c.GetErrorInfo(), 210);
    c.SetEnergyLimit(1000);
    ASSERT_TRUE(c.Check(&verdict));
    EXPECT_EQ(verdict, 2);
    EXPECT_EQ(c.GetEnergyLimit(), 1000.0);

    // Less than one 5-nm step of data: no grid.
    double narrow[] = {403, 404}, counts[] = {1, 1};
    c.SetData(narrow, counts);
    c.SetDataCount(2);
    // Between 403 and 404 there is no 5 nm grid point, so Check fails with code 4 and info 1.
    EXPECT_FALSE(c.Check(&verdict));
    EXPECT_EQ(c.GetErrorCode(), 4);
    EXPECT_EQ(c.GetErrorInfo(), 1);
}

}  // namespace
