/*
 * Tests for CTransAb, which puts a reference and a sample spectrum on a common wavelength grid and
 * computes transmission and absorbance from them. Each test loads both spectra with SetSpectrum,
 * may change the grid, scaling, replacement or extra spectra (divisor, correction, factors,
 * standard set), then calls Compute and reads the results back. Changing a setting clears the
 * prepared grid, so the next query or Compute prepares it again. Copies are checked for owning
 * their own buffers.
 */
#include "prismel/trans_ab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A uniformly spaced spectrum with one constant value, whose arrays are handed to CTransAb by
// pointer.
struct Spectrum {
    std::vector<double> x, y;
    Spectrum(double from, double to, double step, double value) {
        // Rounding before adding the end point keeps a step like 0.5 from losing the last point to
        // truncation: (780 - 380) / 0.5 = 800, so 801 points.
        const int n = static_cast<int>(std::lround((to - from) / step)) + 1;
        for (int i = 0; i < n; ++i) {
            x.push_back(from + i * step);
            y.push_back(value);
        }
    }
    int count() const { return static_cast<int>(x.size()); }
};

// Reference 400..800 at step 1 and sample 380..780 at step 0.5 overlap on 400..780.
TEST(TransAb, GridFromTheCoarserOrTheFinerInput) {
    Spectrum ref(400, 800, 1, 100), sam(380, 780, 0.5, 50);
    CTransAb t;
    ASSERT_TRUE(t.SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), false));
    ASSERT_TRUE(t.SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), true));
    // Mode 3 takes the coarser step, 1, so the grid has (780 - 400) / 1 + 1 = 381 points and only
    // the finer sample is resampled.
    EXPECT_EQ(t.GetStepMode(), 3);
    EXPECT_EQ(t.GetPointCount(), 381);
    EXPECT_EQ(t.gridStart, 400.0);
    EXPECT_EQ(t.gridEnd, 780.0);
    EXPECT_EQ(t.resampleMask & (CTransAb::kResampleReference | CTransAb::kResampleSample), CTransAb::kResampleSample);
    double step = 0;
    ASSERT_TRUE(t.GetStep(&step));
    EXPECT_EQ(step, 1.0);

    // Mode 2 takes the finer step, 0.5: (780 - 400) / 0.5 + 1 = 761 points, and now the reference
    // is resampled instead.
    ASSERT_TRUE(t.SetStepMode(2));
    EXPECT_EQ(t.pointCount, 0);  // prepared again
    EXPECT_EQ(t.GetPointCount(), 761);
    EXPECT_EQ(t.gridStep, 0.5);
    EXPECT_EQ(t.resampleMask & (CTransAb::kResampleReference | CTransAb::kResampleSample),
              CTransAb::kResampleReference);
    ASSERT_TRUE(t.Compute());
    double first = 0, last = 0;
    ASSERT_TRUE(t.GetXRange(&first, &last));
    EXPECT_EQ(first, 400.0);
    EXPECT_EQ(last, 780.0);
    std::vector<double> T(761), A(761);
    ASSERT_TRUE(t.CopyTransmission(T.data()));
    ASSERT_TRUE(t.CopyAbsorbance(A.data()));
    // Sample 50 over reference 100 gives T = 0.5, and absorbance is -log10(0.5) = log10(2) at
    // every grid point.
    for (int i = 0; i < 761; ++i) {
        EXPECT_NEAR(T[i], 0.5, 1e-12) << i;
        EXPECT_NEAR(A[i], std::log10(2.0), 1e-12) << i;
    }
    // Mode 4 can't be chosen directly; SetStep selects it with its own step, here 2, giving (780 -
    // 400) / 2 + 1 = 191 points. A zero step is rejected.
    EXPECT_FALSE(t.SetStepMode(4));
    ASSERT_TRUE(t.SetStep(2));
    EXPECT_EQ(t.GetStepMode(), 4);
    EXPECT_EQ(t.GetPointCount(), 191);
    EXPECT_FALSE(t.SetStep(0));
}

TEST(TransAb, TransmissionPercentAndRanges) {
    Spectrum ref(500, 510, 1, 100), sam(500, 510, 1, 50);
    CTransAb t;
    t.SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), true);
    t.SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), true);
    ASSERT_TRUE(t.Compute());
    double lo = 0, hi = 0;
    ASSERT_TRUE(t.GetTransmissionRange(&lo, &hi));
    EXPECT_EQ(lo, 0.5);
    EXPECT_EQ(hi, 0.5);
    ASSERT_TRUE(t.GetAbsorbanceRange(&lo, &hi));
    EXPECT_DOUBLE_EQ(lo, std::log10(2.0));
    t.SetPercent(true);
    EXPECT_TRUE(t.IsPercent());
    ASSERT_TRUE(t.Compute());
    double T[11];
    ASSERT_TRUE(t.CopyTransmission(T));
    // Percent mode scales the copied transmission, 0.5 becomes 50.
    EXPECT_EQ(T[0], 50.0);
    ASSERT_TRUE(t.GetTransmissionRange(&lo, &hi));
    EXPECT_EQ(hi, 0.5);  // the statistics come before the percent scaling
    // A null destination makes the copy fail.
    EXPECT_FALSE(t.CopyTransmission(nullptr));
}

// A zero reference value makes T = 50 / 0 infinite at that point, and its absorbance infinite as
// well, without any NaN.
TEST(TransAb, ZeroReferenceGivesInfiniteValuesAndTheirReplacement) {
    Spectrum ref(500, 504, 1, 100), sam(500, 504, 1, 50);
    ref.y[2] = 0;
    CTransAb t;
    t.SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), false);
    t.SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), false);
    ASSERT_TRUE(t.Compute());
    EXPECT_TRUE(t.HasTransmissionInfinite());
    EXPECT_TRUE(t.HasAbsorbanceInfinite());
    EXPECT_FALSE(t.HasTransmissionNaN());
    double T[5], A[5];
    t.CopyTransmission(T);
    EXPECT_TRUE(std::isinf(T[2]));
    EXPECT_EQ(T[1], 0.5);
    t.SetReplaceInfinite(true);
    EXPECT_TRUE(t.IsReplaceInfinite());
    ASSERT_TRUE(t.Compute());
    t.CopyTransmission(T);
    t.CopyAbsorbance(A);
    // With replacement on, the infinite values become the replacement value, 100 here, while
    // finite neighbours keep 0.5.
    EXPECT_EQ(T[2], 100.0);
    EXPECT_EQ(A[2], 100.0);
    EXPECT_EQ(T[1], 0.5);
    t.SetReplacementValue(-1);
    EXPECT_EQ(t.GetReplacementValue(), -1.0);
    // The first flag turns on NaN replacement and the second turns off infinite replacement, which
    // is why the infinite value now survives.
    t.SetReplaceNonFinite(true, false);
    EXPECT_TRUE(t.IsReplaceNaN());
    ASSERT_TRUE(t.Compute());
    t.CopyTransmission(T);
    EXPECT_TRUE(std::isinf(T[2]));  // only NaN values are replaced now, and there are none
}

TEST(TransAb, NoCommonRange) {
    Spectrum ref(400, 500, 1, 1), sam(600, 700, 1, 1);
    CTransAb t;
    // With no spectra loaded, Prepare and GetPointCount report -1 and Compute fails.
    EXPECT_EQ(t.Prepare(), -1);
    EXPECT_EQ(t.GetPointCount(), -1);
    EXPECT_FALSE(t.Compute());
    t.SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), false);
    t.SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), false);
    // Disjoint ranges 400..500 and 600..700 prepare to zero points rather than -1, and still
    // nothing can be computed or copied.
    EXPECT_EQ(t.Prepare(), 0);
    EXPECT_FALSE(t.Compute());
    double d[1];
    EXPECT_FALSE(t.CopyX(d));
    // One point each: no step to build a grid with.
    double one = 500, v = 1;
    t.SetSpectrum(true, &one, &v, 1, false);
    t.SetSpectrum(false, &one, &v, 1, false);
    EXPECT_EQ(t.Prepare(), 0);
    EXPECT_FALSE(t.Compute());
    // A null abscissa or a zero count is refused.
    EXPECT_FALSE(t.SetSpectrum(true, nullptr, &v, 1, false));
    EXPECT_FALSE(t.SetSpectrum(true, &one, &v, 0, false));
}

TEST(TransAb, DivisorCorrectionFactorAndDifference) {
    Spectrum ref(500, 510, 1, 100), sam(500, 510, 1, 50), k(500, 510, 1, 0.25), h(495, 515, 1, 2),
        f(500, 510, 1, 3);
    CTransAb t;
    t.SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), false);
    t.SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), false);
    // Enabling or clearing the divisor fails while none is set; setting one enables it.
    EXPECT_FALSE(t.EnableDivisor(true));
    EXPECT_FALSE(t.ClearDivisor());
    ASSERT_TRUE(t.SetDivisor(k.x.data(), k.y.data(), k.count(), true));
    EXPECT_TRUE(t.HasDivisor());
    EXPECT_TRUE(t.IsDivisorEnabled());
    // Difference mode is refused while a divisor or a correction is active.
    EXPECT_FALSE(t.SetDifferenceMode(true));
    ASSERT_TRUE(t.Compute());
    double T[11];
    t.CopyTransmission(T);
    EXPECT_DOUBLE_EQ(T[0], 2.0);  // (50 / 100) / 0.25
    ASSERT_TRUE(t.ClearDivisor());
    EXPECT_FALSE(t.IsDivisorEnabled());

    // The correction spectrum covers 495..515, wider than the grid, and multiplies T by its value
    // 2 unless it is set to divide: 0.5 * 2 = 1, 0.5 / 2 = 0.25.
    ASSERT_TRUE(t.SetCorrection(h.x.data(), h.y.data(), h.count(), false));
    EXPECT_TRUE(t.IsCorrectionEnabled());
    EXPECT_FALSE(t.SetDifferenceMode(true));
    ASSERT_TRUE(t.Compute());
    t.CopyTransmission(T);
    EXPECT_DOUBLE_EQ(T[3], 1.0);  // multiplied by 2
    ASSERT_TRUE(t.SetCorrectionDivides(true));
    ASSERT_TRUE(t.Compute());
    t.CopyTransmission(T);
    EXPECT_DOUBLE_EQ(T[3], 0.25);
    ASSERT_TRUE(t.EnableCorrection(false));

    // Only factor slots 0 and 1 exist; slot 2 is rejected. Slot 0 with value 3 multiplies both T
    // (0.5 * 3 = 1.5) and A (3 * log10 2).
    ASSERT_TRUE(t.SetFactor(0, f.x.data(), f.y.data(), f.count(), false));
    EXPECT_TRUE(t.GetFactorState(0));
    EXPECT_FALSE(t.GetFactorState(1));
    EXPECT_FALSE(t.SetFactor(2, f.x.data(), f.y.data(), f.count(), false));
    ASSERT_TRUE(t.Compute());
    double A[11];
    t.CopyTransmission(T);
    t.CopyAbsorbance(A);
    EXPECT_DOUBLE_EQ(T[0], 1.5);
    EXPECT_DOUBLE_EQ(A[0], 3 * std::log10(2.0));
    // Setting slot 1 to the same value 3 brings T back to 0.5, so that slot divides what slot 0
    // multiplies.
    ASSERT_TRUE(t.SetFactor(1, f.x.data(), f.y.data(), f.count(), false));
    EXPECT_TRUE(t.GetFactorState(1));
    ASSERT_TRUE(t.Compute());
    t.CopyTransmission(T);
    EXPECT_DOUBLE_EQ(T[0], 0.5);

    // A separate object, since difference mode can't be combined with the divisor, correction or
    // factors still set on t.
    CTransAb d;
    d.SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), false);
    d.SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), false);
    ASSERT_TRUE(d.SetDifferenceMode(true));
    d.SetPercent(true);
    ASSERT_TRUE(d.Compute());
    d.CopyTransmission(T);
    // In difference mode with percent, sample 50 and reference 100 give -50, and absorbance
    // becomes infinite.
    EXPECT_EQ(T[0], -50.0);
    EXPECT_TRUE(d.HasAbsorbanceInfinite());
    EXPECT_TRUE(d.SetDifferenceMode(false));
}

TEST(TransAb, StandardSet) {
    Spectrum ref(500, 504, 1, 100), sam(500, 504, 1, 50), p(500, 504, 1, 0.5), q(500, 504, 1, 0.2);
    CTransAb t;
    t.SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), false);
    t.SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), false);
    // The second standard needs a standard set; without one nothing is allocated.
    EXPECT_FALSE(t.SetSecondStandard(q.x.data(), q.y.data(), q.count(), false));
    EXPECT_EQ(t.standardSet, nullptr);
    EXPECT_FALSE(t.SetStandard(1, 1, 1, nullptr, p.y.data(), p.count(), false));
    EXPECT_EQ(t.standardSet, nullptr);
    // Zero, negative and NaN first arguments are stored as given, but the standard can't be
    // enabled with them.
    for (double bad : {0.0, -1.0, std::nan("")}) {
        ASSERT_TRUE(t.SetStandard(bad, 1, 1, p.x.data(), p.y.data(), p.count(), true));
        EXPECT_TRUE(t.standardSet->a == bad || (std::isnan(bad) && std::isnan(t.standardSet->a))) << bad;
        EXPECT_FALSE(t.EnableStandard(true, false)) << bad;
    }
    ASSERT_TRUE(t.SetStandard(2, 1, 1, p.x.data(), p.y.data(), p.count(), true));
    EXPECT_FALSE(t.EnableStandard(true, false));  // needs the correction
    EXPECT_FALSE(t.EnableStandard(true, true));   // needs the second standard
    ASSERT_TRUE(t.SetSecondStandard(q.x.data(), q.y.data(), q.count(), true));
    ASSERT_TRUE(t.EnableStandard(true, true));
    ASSERT_TRUE(t.Compute());
    double T[5];
    t.CopyTransmission(T);
    const double L = 0.5, r = 0.5;
    // With these values the expected result is |(1 - 0.05 / 0.75) * 0.5| ≈ 0.4667.
    EXPECT_DOUBLE_EQ(T[0], std::fabs((1 - 0.2 * 0.5 * L / (1 - (1 - L) * 0.5)) * r));
    ASSERT_TRUE(t.EnableStandard(false, false));
    EXPECT_FALSE(t.options & CTransAb::kStandard);
    // Freeing the standard spectrum inside the set is enough to block enabling again.
    CTransAb::FreeSlot(&t.standardSet->standard);
    EXPECT_FALSE(t.EnableStandard(true, true));
}

// Copy construction and assignment must duplicate every buffer, including the standard set and the
// computed outputs.
TEST(TransAb, CopiesOwnTheirData) {
    Spectrum ref(500, 510, 1, 100), sam(500, 510, 1, 50), p(500, 510, 1, 0.5);
    auto original = std::make_unique<CTransAb>();
    original->SetSpectrum(true, ref.x.data(), ref.y.data(), ref.count(), true);
    original->SetSpectrum(false, sam.x.data(), sam.y.data(), sam.count(), true);
    original->SetStandard(1, 1, 1, p.x.data(), p.y.data(), p.count(), true);
    ASSERT_TRUE(original->Compute());
    CTransAb copy(*original);
    CTransAb assigned;
    assigned = *original;
    EXPECT_NE(copy.reference.x, original->reference.x);
    EXPECT_NE(copy.outT, original->outT);
    EXPECT_NE(copy.standardSet, original->standardSet);
    EXPECT_NE(assigned.sample.y, original->sample.y);
    original.reset();  // a copy sharing its buffers would now read freed memory
    double T[11];
    // The copy still holds the original's computed results, without its own Compute.
    ASSERT_TRUE(copy.CopyTransmission(T));
    EXPECT_EQ(T[10], 0.5);
    ASSERT_TRUE(assigned.Compute());
    ASSERT_TRUE(assigned.CopyTransmission(T));
    EXPECT_EQ(T[0], 0.5);
    EXPECT_EQ(assigned.standardSet->standard.y[3], 0.5);
    // Self-assignment through a reference must leave the object usable.
    CTransAb& self = assigned;
    assigned = self;
    EXPECT_TRUE(assigned.Compute());
    // Clear(4) drops the standard set, the outputs and the step mode.
    assigned.Clear(4);
    EXPECT_EQ(assigned.standardSet, nullptr);
    EXPECT_EQ(assigned.outT, nullptr);
    EXPECT_EQ(assigned.GetStepMode(), 0);
}

}  // namespace
