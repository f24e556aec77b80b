/*
 * Tests a point-in-polygon routine and a module-level bin store that assigns points to
 * quadrilateral bins and counts hits per bin. The store is global state shared by every Binning_
 * call: Binning_Init replaces the bins and zeroes the counters, Binning_GetBin and Binning_Add
 * answer -1 while no bins are loaded, and Binning_Close empties the store again. The remaining
 * exports are only checked to return 1 and to be present in the library.
 */
#include "kvmath/binning.h"

#include "colorimetry/binning_store.h"
#include "exports.h"

#include <gtest/gtest.h>

namespace {

// The cases fix the edge rule: points on the left edge (x = 0) and the bottom edge (y = 0) count
// as inside, while points on the right (x = 1) and top (y = 1) edges do not, so corner (0,0) is in
// and (1,1) is out. A vertex count of zero gives 0.
TEST(PointInPolygon, EdgeRulesOfTheUnitSquare) {
    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
    struct {
        float x, y;
        int inside;
    } cases[] = {{0.5f, 0.5f, 1}, {0, 0.5f, 1}, {1, 0.5f, 0}, {0.5f, 0, 1}, {0.5f, 1, 0},
                 {2, 0.5f, 0},    {-0.1f, 0.5f, 0}, {0, 0, 1},  {1, 1, 0}};
    for (const auto& c : cases) EXPECT_EQ(PointInPolygon(square, 4, c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(PointInPolygon(square, 0, 0.5f, 0.5f), 0);
}

// Sweeps a grid from -1 to 5 by 0.25 and requires that repeating the first vertex, a zero-length
// closing edge, gives the same answer at every point, including points lying on the edges.
TEST(PointInPolygon, RepeatedFirstVertexChangesNothing) {
    const float tri[] = {0, 0, 4, 0, 2, 3};
    const float closed[] = {0, 0, 4, 0, 2, 3, 0, 0};
    for (float x = -1; x <= 5; x += 0.25f)
        for (float y = -1; y <= 4; y += 0.25f)
            EXPECT_EQ(PointInPolygon(tri, 3, x, y), PointInPolygon(closed, 4, x, y)) << x << "," << y;
}

// The squares overlap on [1,2]x[1,2], so (1.5,1.5) lies in both and is reported as bin 0: lookup
// takes the first match in order. Add returns 1 for a counted hit and -1 when no bin holds the
// point, and hits() answers -1 for an index past the loaded bins.
TEST(BinStore, FirstContainingBinCountsTheHit) {
    const BinQuad bins[2] = {{{0, 0, 2, 0, 2, 2, 0, 2}}, {{1, 1, 3, 1, 3, 3, 1, 3}}};
    EXPECT_EQ(Binning_GetBin(0.5f, 0.5f), -1);  // empty store
    EXPECT_EQ(Binning_Add(0.5f, 0.5f), -1);
    ASSERT_EQ(Binning_Init(2, bins), 1);
    EXPECT_EQ(Binning_GetBin(1.5f, 1.5f), 0);  // inside both: the first
    EXPECT_EQ(Binning_GetBin(2.5f, 2.5f), 1);
    EXPECT_EQ(Binning_Add(1.5f, 1.5f), 1);
    EXPECT_EQ(Binning_Add(2.5f, 2.5f), 1);
    EXPECT_EQ(Binning_Add(9, 9), -1);
    EXPECT_EQ(kvmath::binning::hits(0), 1);
    EXPECT_EQ(kvmath::binning::hits(1), 1);
    ASSERT_EQ(Binning_Init(1, bins), 1);  // replaces the bins and zeroes the counters
    EXPECT_EQ(kvmath::binning::hits(0), 0);
    EXPECT_EQ(kvmath::binning::hits(1), -1);
    EXPECT_EQ(Binning_Init(0, bins), -1);
    EXPECT_EQ(Binning_GetBin(0.5f, 0.5f), -1);
    ASSERT_EQ(Binning_Init(1, bins), 1);
    EXPECT_EQ(Binning_Close(), 1);
    EXPECT_EQ(Binning_Add(0.5f, 0.5f), -1);
}

TEST(BinStore, PlaceholdersReturnOne) {
    float v[1] = {0};
    EXPECT_EQ(Binning_Dump(), 1);
    EXPECT_EQ(MarshalTestSimple(), 1);
    EXPECT_EQ(MarshalTestCharStr("x"), 1);
    EXPECT_EQ(MConst(v, 1, 2.0), 1);
    ExpectKvMathExports({"PointInPolygon", "Binning_Init", "Binning_Close", "Binning_GetBin", "Binning_Add",
                         "Binning_Dump", "MarshalTestSimple", "MarshalTestCharStr", "MConst",
                         "_ZN14CTextFileParse9ParseLineEv"});
}

}  // namespace
